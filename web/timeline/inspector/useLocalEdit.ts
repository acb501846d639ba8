// An edit buffer for a number field of the inspector: it shows what is being
// typed, takes the value afresh whenever the value changes, and commits on
// blur or Enter, but only when the field's text differs from the text it
// showed when it got focus (a focus and blur without an edit commits nothing).
import { useEffect, useRef, useState } from 'react';
import type { FocusEvent, KeyboardEvent } from 'react';
import { fieldChanged, parseField } from '../../model/inspector';

export type FieldValue = string | number;

export interface LocalEdit {
  localValue: FieldValue;
  setLocalValue: (v: FieldValue) => void;
  /** On focus: remembers the text the field shows. */
  handleFocus: (e: FocusEvent<HTMLInputElement>) => void;
  /** On blur, and on key down (acts for Enter, which also leaves the field). */
  handleBlurOrEnter: (e: FocusEvent<HTMLInputElement> | KeyboardEvent<HTMLInputElement>) => void;
}

/**
 * `read` turns the field's text into the number to commit (null: nothing is
 * committed); a decimal number by default.
 */
export function useLocalEdit(
  value: FieldValue,
  onCommit: (n: number) => void,
  read: (text: string) => number | null = parseField,
): LocalEdit {
  const [localValue, setLocalValue] = useState<FieldValue>(value);
  const atFocus = useRef<string | null>(null);

  useEffect(() => {
    setLocalValue(value);
  }, [value]);

  const handleFocus = (e: FocusEvent<HTMLInputElement>) => {
    atFocus.current = e.currentTarget.value;
  };

  const handleBlurOrEnter = (e: FocusEvent<HTMLInputElement> | KeyboardEvent<HTMLInputElement>) => {
    const enter = 'key' in e;
    if (enter && e.key !== 'Enter') return;
    const el = e.currentTarget;
    const text = el.value;
    if (fieldChanged(atFocus.current, text)) {
      const n = read(text);
      if (n !== null) {
        onCommit(n);
        // The blur that follows an Enter commits nothing more.
        atFocus.current = text;
      }
    }
    if (enter) el.blur();
    else atFocus.current = null;
  };

  return { localValue, setLocalValue, handleFocus, handleBlurOrEnter };
}
