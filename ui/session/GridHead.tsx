/** One column heading of a table; `right` aligns the column's figures to the right. */
export interface Heading {
  text: string;
  right?: boolean;
}

/** The head of a table from its heading list. */
export function GridHead({ headings }: { headings: readonly Heading[] }) {
  return (
    <thead>
      <tr>
        {headings.map((h, i) => (
          <th key={i} className={h.right ? 'r' : undefined}>
            {h.text}
          </th>
        ))}
      </tr>
    </thead>
  );
}
