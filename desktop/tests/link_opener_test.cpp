/*
 * Checks which addresses LinkOpener::open_url hands to the launcher. A parameterised test feeds
 * each table address through open_url with no program and a global scope, then compares the
 * callback's error text and the RecordingLauncher's record against the row. Three suites of rows
 * cover plain schemes and malformed addresses, percent-encoded mail parameters, and parameters
 * hidden behind fragments, blanks and control characters. Separate tests cover a program chosen by
 * the page, a missing scope, and a launcher failure passed through.
 */
#include "link_opener.hpp"

#include <gtest/gtest.h>

#include "case_name.hpp"
#include "recording_launcher.hpp"

namespace qv {
namespace {

using testing::RecordingLauncher;

// One row of the table: the address handed to open_url and whether it is expected to reach the
// launcher unchanged.
struct OpenCase {
  const char* url;
  bool opened;
};

// Parameterised fixture; each INSTANTIATE_TEST_SUITE_P below adds a group of OpenCase rows to it.
class OpenUrl : public ::testing::TestWithParam<OpenCase> {};

TEST_P(OpenUrl, OpensOnlyWellFormedWebMailAndPhoneAddresses) {
  RecordingLauncher launcher;
  LinkOpener opener(launcher);
  // Starts as "not called" so a case where open_url never invokes the callback fails both
  // branches: an opened case expects "" and a refused one expects the refusal text.
  std::string error = "not called";
  // No program (std::nullopt) and a global scope, so the address alone decides the outcome; the
  // callback stores whatever error text it is given.
  opener.open_url(GetParam().url, std::nullopt, global_scope("opener"), [&](std::string e) { error = std::move(e); });
  if (GetParam().opened) {
    EXPECT_EQ(error, "");
    // The launcher must receive exactly the same string once, not a rewritten or decoded form of
    // it.
    EXPECT_EQ(launcher.launched, std::vector<std::string>{GetParam().url});
  } else {
    // The refusal repeats the address verbatim after the fixed prefix, e.g. "Not allowed to open
    // url tel:" for the "tel:" row.
    EXPECT_EQ(error, "Not allowed to open url " + std::string(GetParam().url));
    // A refused address must not reach the launcher at all, not even a failed launch.
    EXPECT_TRUE(launcher.launched.empty());
  }
}

// Each row is named from its index and address through case_name, so a failing row can be found by
// name. The rows pair each refused attachment spelling with neighbours that must still open, such
// as "attachments", "xattach", or attach appearing only as a value.
INSTANTIATE_TEST_SUITE_P(
    Table, OpenUrl,
    ::testing::Values(OpenCase{"https://quorvex.example/portal", true}, OpenCase{"http://127.0.0.1:8787/", true},
                      OpenCase{"mailto:support@quorvex.example", true}, OpenCase{"tel:+44123456789", true},
                      OpenCase{"ftp://quorvex.example/", false}, OpenCase{"file:///etc/passwd", false},
                      OpenCase{"javascript:alert(1)", false}, OpenCase{"https://", false},
                      OpenCase{"https:///path", false}, OpenCase{"http://host name/", false},
                      OpenCase{"https://x.example/\n--flag", false}, OpenCase{"mailto://x", false},
                      OpenCase{"tel:", false}, OpenCase{"https://x:99999/", false}, OpenCase{"", false},
                      // Mail programs attach the named file: a page must not send the user's files.
                      OpenCase{"mailto:a@quorvex.example?attach=/etc/passwd", false},
                      OpenCase{"mailto:a@quorvex.example?subject=Hi&attachment=file:///home/ann/.ssh/id_rsa", false},
                      OpenCase{"mailto:a@quorvex.example?ATTACH=/etc/passwd", false},
                      OpenCase{"mailto:a@quorvex.example?body=x;Attachment=/etc/passwd", false},
                      OpenCase{"mailto:a@quorvex.example?att%61ch=/etc/passwd", false},
                      OpenCase{"mailto:a@quorvex.example?%20attach%20=/etc/passwd", false},
                      OpenCase{"mailto:a@quorvex.example?subject=attach&body=attachment", true},
                      OpenCase{"mailto:a@quorvex.example?attachments=x&xattach=y", true},
                      OpenCase{"mailto:a@quorvex.example#attach=/etc/passwd", true}),
    [](const auto& info) { return testing::case_name(info.index, info.param.url); });

// A mail program may decode the whole address, more than once, before it reads the parameters: an attachment
// behind any level of percent-encoding is refused, and decoding never turns a harmless address into a refusal.
INSTANTIATE_TEST_SUITE_P(
    Encoded, OpenUrl,
    ::testing::Values(OpenCase{"mailto:a@b.example%3Fattach=/etc/passwd", false},
                      OpenCase{"mailto:a@b.example%3fATTACHMENT=/etc/passwd", false},
                      OpenCase{"mailto:a@b.example%253Fattach=/etc/passwd", false},
                      OpenCase{"mailto:a@b.example%25253Fattach%25253D/etc/passwd", false},
                      OpenCase{"mailto:a@b.example?subject=Hi%26attach=/etc/passwd", false},
                      OpenCase{"mailto:a@b.example?subject=Hi%2526attachment%253D/etc/passwd", false},
                      OpenCase{"mailto:a@b.example?subject=1%23&attach=/etc/passwd", false},
                      OpenCase{"mailto:a@b.example%3Fsubject=%253F%2526", true},
                      OpenCase{"mailto:a@b.example?subject=100%25&body=50%2525", true},
                      // Eight levels are read; an address encoded deeper than that cannot be checked.
                      OpenCase{"mailto:a@b.example?subject=%2525252525252541", true},
                      OpenCase{"mailto:a@b.example?subject=%2525252525252525252541", false}),
    [](const auto& info) { return testing::case_name(info.index, info.param.url); });

// A mail program may read a parameter after "#" (it ignores the fragment, or reads it as part of the query), drop
// blanks, "+" and control characters from a name or stop the name at one, and decode the address first: a name
// that any such reading makes an attachment's is refused. What names no attachment, or is no mail, still opens.
INSTANTIATE_TEST_SUITE_P(
    Hidden, OpenUrl,
    ::testing::Values(
        OpenCase{"mailto:a@b.example?subject=x#&attach=/etc/passwd", false},
        OpenCase{"mailto:a@b.example?subject=x#attach=/etc/passwd", false},
        OpenCase{"mailto:a@b.example?subject=x%23%26attach=/etc/passwd", false},
        OpenCase{"mailto:a@b.example?subject=x%23attachment=/etc/passwd", false},
        OpenCase{"mailto:a@b.example?subject=x%2523%2526attach%253D/etc/passwd", false},
        OpenCase{"mailto:a@b.example#?attach=/etc/passwd", false},
        OpenCase{"mailto:a@b.example?subject=Why?attach=/etc/passwd", false},
        OpenCase{"mailto:a@b.example?subject=x&attach%00=/etc/passwd", false},
        OpenCase{"mailto:a@b.example?subject=x&attach%0A=/etc/passwd", false},
        OpenCase{"mailto:a@b.example?subject=x&attach+=/etc/passwd", false},
        OpenCase{"mailto:a@b.example?subject=x&+attach=/etc/passwd", false},
        OpenCase{"mailto:a@b.example?subject=x&attach%2B=/etc/passwd", false},
        OpenCase{"mailto:a@b.example?subject=x&%00%09AttachMent%0D%0A=/etc/passwd", false},
        OpenCase{"mailto:a@b.example?subject=x&att%00ach=/etc/passwd", false},
        OpenCase{"mailto:a@b.example?subject=x&att%20ach=/etc/passwd", false},
        OpenCase{"mailto:a@b.example?subject=x&attach%00ignored=/etc/passwd", false},
        OpenCase{"mailto:a@b.example?subject=x&x%0Aattachment=/etc/passwd", false},
        OpenCase{"mailto:a@b.example?subject=x&attach%7F=/etc/passwd", false},
        OpenCase{"mailto:a@b.example?subject=x&attach%2500=/etc/passwd", false},
        OpenCase{"mailto:a@b.example?subject=x&%2541TTACH=/etc/passwd", false},
        OpenCase{"mailto:a@b.example?subject=x%26attach%250A%3D/etc/passwd", false},
        OpenCase{"mailto:a@b.example?subject=x;%20attach=/etc/passwd", false},
        OpenCase{"mailto:support@quorvex.example?subject=Account%2012345&body=Hello%2C%0D%0Athanks", true},
        OpenCase{"mailto:a@b.example?subject=Order%20%2312&body=See%20ticket%20#4521%20and%20#4522", true},
        OpenCase{"mailto:a@b.example?subject=Why%3F&body=x+attach+y#top", true},
        OpenCase{"mailto:a@b.example?subject=attach%20files&body=attachment%00", true},
        OpenCase{"mailto:a@b.example?x-attach=1&attached=2&attach_=3", true},
        OpenCase{"tel:+44-20-7946-0958#ext", true}, OpenCase{"https://quorvex.example/help?attach=1#attachment", true}),
    [](const auto& info) { return testing::case_name(info.index, info.param.url); });

// A second argument naming a program is refused even for an address the table opens; the error
// adds " with " and the program's name.
TEST(OpenUrl, RefusesAPageChosenProgram) {
  RecordingLauncher launcher;
  LinkOpener opener(launcher);
  std::string error;
  opener.open_url("https://quorvex.example/", std::string("/usr/bin/xterm"), global_scope("opener"),
                  [&](std::string e) { error = std::move(e); });
  EXPECT_EQ(error, "Not allowed to open url https://quorvex.example/ with /usr/bin/xterm");
  EXPECT_TRUE(launcher.launched.empty());
}

// Without a scope (std::nullopt as the third argument), a well-formed address is refused with the
// plain refusal text and never launched.
TEST(OpenUrl, WithoutAScopeNothingOpens) {
  RecordingLauncher launcher;
  LinkOpener opener(launcher);
  std::string error;
  opener.open_url("https://quorvex.example/", std::nullopt, std::nullopt, [&](std::string e) { error = std::move(e); });
  EXPECT_EQ(error, "Not allowed to open url https://quorvex.example/");
  EXPECT_TRUE(launcher.launched.empty());
}

// The launcher's own failure text reaches the callback unchanged, so the opener reports what the
// system said in place of its own message.
TEST(OpenUrl, PassesTheSystemErrorOn) {
  RecordingLauncher launcher;
  // A non-empty failure makes RecordingLauncher answer every launch with this text after recording
  // the address.
  launcher.failure = "no handler for tel";
  LinkOpener opener(launcher);
  std::string error;
  opener.open_url("tel:+1", std::nullopt, global_scope("opener"), [&](std::string e) { error = std::move(e); });
  EXPECT_EQ(error, "no handler for tel");
}

}  // namespace
}  // namespace qv
