import { MENU_NAMES, splitLabel, type MenuName, type Menus } from './menus';

interface MenuBarProps {
  menus: Menus;
  open: MenuName | null;
  setOpen: (name: MenuName | null) => void;
}

/** The menu names; a click opens or closes a menu and goes no further, so the window does not close it again. */
export function MenuBar({ menus, open, setOpen }: MenuBarProps) {
  return (
    <div className="menubar">
      {MENU_NAMES.map((name) => (
        <div
          key={name}
          className={open === name ? 'on' : undefined}
          onClick={(e) => {
            e.stopPropagation();
            setOpen(open === name ? null : name);
          }}
        >
          {name}
          {open === name && (
            <div className="dropdown">
              {menus[name].map((entry, i) => {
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
