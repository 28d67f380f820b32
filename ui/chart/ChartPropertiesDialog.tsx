import { useEffect, useRef, useState, type ReactNode } from 'react';
import { ModalDialog } from '../session/ModalDialog';
import { CHART_COLOR_LABELS, completeChartConfig, type ChartColors, type ChartConfig, type ChartType } from './constants';
import {
  applyEdit,
  cancelEdits,
  COLOR_SCHEMES,
  COMMON_OPTIONS,
  LINE_TYPES,
  NOTHING_TOUCHED,
  PROPERTIES_TABS,
  resetEdit,
  SHOW_OPTIONS,
  touch,
  VOLUME_CHOICES,
  type ChartOptionRow,
  type PropertiesEdit,
  type PropertiesTab,
} from './chartProperties';

interface ChartPropertiesDialogProps {
  cfg: ChartConfig;
  setCfg: (cfg: ChartConfig) => void;
  onClose: () => void;
}

function Row({ label, about, children }: { label: string; about?: string; children: ReactNode }) {
  return (
    <label className="cp-row">
      <div>
        <b>{label}</b>
        {about && <small>{about}</small>}
      </div>
      {children}
    </label>
  );
}

/** Edits the chart options and colours shared by every chart window; each change shows on the charts at once. */
export function ChartPropertiesDialog({ cfg, setCfg, onClose }: ChartPropertiesDialogProps) {
  const [tab, setTab] = useState<PropertiesTab>('common');
  const [opening] = useState(cfg);
  const touched = useRef(NOTHING_TOUCHED);
  // The shared configuration as last seen or set here: each edit is laid over it, keeping changes made elsewhere.
  const latest = useRef(cfg);
  useEffect(() => {
    latest.current = cfg;
  }, [cfg]);
  const shown = completeChartConfig(cfg);

  const edit = (e: PropertiesEdit) => {
    const next = applyEdit(latest.current, e);
    latest.current = next;
    touched.current = touch(touched.current, e);
    setCfg(next);
  };
  const cancel = () => {
    setCfg(cancelEdits(latest.current, opening, touched.current));
    onClose();
  };
  const checkbox = ([key, label, about]: ChartOptionRow) => (
    <Row key={key} label={label} about={about}>
      <input type="checkbox" checked={shown[key] === true} onChange={(e) => edit({ options: { [key]: e.target.checked } })} />
    </Row>
  );

  return (
    <ModalDialog title="Chart Properties" width={520} onClose={onClose}>
      <div className="cp-tabs">
        {PROPERTIES_TABS.map(([key, label]) => (
          <button key={key} type="button" className={tab === key ? 'on' : undefined} onClick={() => setTab(key)}>
            {label}
          </button>
        ))}
      </div>
      <div className="cp-body">
        {tab === 'common' && (
          <>
            <Row label="Line type" about="How prices are drawn">
              <select value={shown.type} onChange={(e) => edit({ options: { type: e.target.value as ChartType } })}>
                {LINE_TYPES.map(([label, value]) => (
                  <option key={value} value={value}>
                    {label}
                  </option>
                ))}
              </select>
            </Row>
            <Row label="Show volumes" about="Tick volumes under the price">
              <select value={shown.volumes ? 'tick' : 'none'} onChange={(e) => edit({ options: { volumes: e.target.value === 'tick' } })}>
                {VOLUME_CHOICES.map(([label, value]) => (
                  <option key={value} value={value}>
                    {label}
                  </option>
                ))}
              </select>
            </Row>
            {COMMON_OPTIONS.map(checkbox)}
          </>
        )}
        {tab === 'show' && SHOW_OPTIONS.map(checkbox)}
        {tab === 'colors' && (
          <>
            {(Object.keys(CHART_COLOR_LABELS) as (keyof ChartColors)[]).map((key) => (
              <Row key={key} label={CHART_COLOR_LABELS[key]}>
                <input type="color" value={shown.colors[key]} onChange={(e) => edit({ colors: { [key]: e.target.value } })} />
              </Row>
            ))}
            <div className="cp-presets">
              <span>Scheme:</span>
              {Object.entries(COLOR_SCHEMES).map(([name, colors]) => (
                <button key={name} type="button" className="ct-btn" onClick={() => edit({ colors })}>
                  {name}
                </button>
              ))}
            </div>
          </>
        )}
      </div>
      <div className="nd-foot">
        <button type="button" className="ct-btn nd-left" onClick={() => edit(resetEdit())}>
          Reset
        </button>
        <button type="button" className="ct-btn primary" onClick={onClose}>
          OK
        </button>
        <button type="button" className="ct-btn" onClick={cancel}>
          Cancel
        </button>
      </div>
    </ModalDialog>
  );
}
