import { commandActions } from './commandActions';
import { MENU_NAMES, buildMenus, splitLabel } from './menus';
import { useCommandState } from './useCommandState';
import { setOpenMenu } from './writers';
import { useWorkspace } from './useWorkspace';

/** The menu names; a click opens or closes a menu and goes no further, so the window does not close it again. */
export function MenuBar() {
  const open = useWorkspace((w) => w.openMenu);
  const state = useCommandState();
  const entries = open === null ? [] : buildMenus(state, commandActions)[open];
  return (
    <div className="menubar">
      {MENU_NAMES.map((name) => (
        <div
          key={name}
          className={open === name ? 'on' : undefined}
          onClick={(e) => {
            e.stopPropagation();
            setOpenMenu(open === name ? null : name);
          }}
        >
          {name}
          {open === name && (
            <div className="dropdown">
              {entries.map((entry, i) => {
                const { text, hint } = splitLabel(entry.label);
                // The click runs the entry, then reaches the name above, which closes the menu.
                return (
                  <div key={i} onClick={entry.run}>
                    <span>{text}</span>
                    <small>{hint}</small>
                  </div>
                );
              })}
            </div>
          )}
        </div>
      ))}
    </div>
  );
}
