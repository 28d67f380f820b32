import type { EditorScript } from './editorLogic';
import { SAMPLE_SCRIPTS } from './samples';

/** The Code Base tab: the sample scripts, each opened in the script editor with one click. */
export function CodeBaseTab({ onOpen }: { onOpen: (script: EditorScript) => void }) {
  return (
    <table className="grid trade">
      <thead>
        <tr>
          <th>Name</th>
          <th>Type</th>
          <th>Description</th>
          <th />
        </tr>
      </thead>
      <tbody>
        {SAMPLE_SCRIPTS.map((sample) => (
          <tr key={sample.name}>
            <td>
              <b>{sample.name}</b>
            </td>
            <td>{sample.kind}</td>
            <td className="muted cb-about">{sample.about}</td>
            <td className="r">
              <span className="ins-link" role="link" tabIndex={0} onClick={() => onOpen({ name: sample.name, source: sample.source })}>
                Open in editor
              </span>
            </td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}
