// The chrome every dialog of the page shares: a full-window overlay
// centring one panel that animates in (and out, inside a presence
// wrapper).
import { motion } from 'framer-motion';
import type { ReactNode } from 'react';

const PANEL_MOTIONS = {
  // grows from 90 % while fading in
  pop: { initial: { scale: 0.9, opacity: 0 }, animate: { scale: 1, opacity: 1 }, exit: { scale: 0.9, opacity: 0 } },
  // grows from 95 %
  nudge: { initial: { scale: 0.95 }, animate: { scale: 1 }, exit: { scale: 0.95 } },
  // rises from 20 px lower while fading in
  rise: { initial: { y: 20, opacity: 0 }, animate: { y: 0, opacity: 1 }, exit: { y: 20, opacity: 0 } },
} as const;

type PanelMotion = keyof typeof PANEL_MOTIONS;

export interface DialogFrameProps {
  testId: string;
  /** Layer (z-index class), backdrop colour, blur and padding of the overlay. */
  overlayClassName: string;
  panelClassName: string;
  motion: PanelMotion;
  /** Whether the overlay itself fades in and out (default true). */
  fade?: boolean;
  /** Whether the panel plays its leaving animation (default true). */
  exit?: boolean;
  children: ReactNode;
  /** Drawn on the overlay after the panel (a dialog's own sub-dialog). */
  outside?: ReactNode;
}

export function DialogFrame(props: DialogFrameProps) {
  const { testId, overlayClassName, panelClassName, fade = true, exit = true, children, outside } = props;
  const m = PANEL_MOTIONS[props.motion];
  const overlayClass = `fixed inset-0 flex items-center justify-center ${overlayClassName}`;
  const panel = (
    <motion.div initial={m.initial} animate={m.animate} exit={exit ? m.exit : undefined} className={panelClassName}>
      {children}
    </motion.div>
  );
  if (!fade) {
    return (
      <div data-testid={testId} className={overlayClass}>
        {panel}
        {outside}
      </div>
    );
  }
  return (
    <motion.div
      data-testid={testId}
      initial={{ opacity: 0 }}
      animate={{ opacity: 1 }}
      exit={{ opacity: 0 }}
      className={overlayClass}
    >
      {panel}
      {outside}
    </motion.div>
  );
}
