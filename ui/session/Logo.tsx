import { BRAND_BLUE, BRAND_YELLOW, LOGO_CORNER_RADIUS, LOGO_STROKES } from './logoGlyph';

/** The logo mark: the glyph on the brand-yellow rounded square; decorative, so hidden from assistive technology. */
export function LogoMark({ size = 18 }: { size?: number }) {
  return (
    <svg
      className="logo-mark"
      width={size}
      height={size}
      viewBox="0 0 120 120"
      aria-hidden="true"
      focusable="false"
    >
      <rect width="120" height="120" rx={LOGO_CORNER_RADIUS} fill={BRAND_YELLOW} />
      <g fill="none" stroke={BRAND_BLUE} strokeLinecap="round" strokeLinejoin="round">
        {LOGO_STROKES.map((s) => (
          <path key={s.d} d={s.d} strokeWidth={s.width} />
        ))}
      </g>
    </svg>
  );
}

/** The logo mark followed by the product word. */
export function LogoFull({ size = 20 }: { size?: number }) {
  return (
    <span className="logo-full">
      <LogoMark size={size} />
      <span className="logo-word">Quorvex</span>
    </span>
  );
}
