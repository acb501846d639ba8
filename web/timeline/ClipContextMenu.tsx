// The clip context menu: separate or recover the audio of a video clip, hide
// the keyframe lane, open a property's lane ("Keyframable"), remove the clip.
// Any click anywhere in the window closes it.
import { Clock, Crosshair, Diamond, EyeOff, Layers, Music, Rotate3d, SkipForward, Volume2, X, ZoomIn } from 'lucide-react';
import { memo, useEffect, useState } from 'react';
import type { ReactNode } from 'react';
import { dispatch } from '../editor/actions';
import { useEditor } from '../editor/store';
import { KEYFRAME_PROPERTIES, KEYFRAME_PROPERTY_LABELS } from '../model/constants';
import { clipMenuPosition } from '../model/editCommands';
import type { KeyframeProperty } from '../model/types';

const PROPERTY_ICONS: Record<KeyframeProperty, ReactNode> = {
  volume: <Volume2 size={13} />,
  opacity: <Layers size={13} />,
  speed: <Clock size={13} />,
  rotation3d: <Rotate3d size={13} />,
  position: <Crosshair size={13} />,
  zoom: <ZoomIn size={13} />,
};

function Item(props: { icon: ReactNode; label: string; onClick: () => void; danger?: boolean; testId?: string; children?: ReactNode }) {
  return (
    <button
      type="button"
      data-testid={props.testId}
      onClick={props.onClick}
      className={`flex w-full items-center gap-2 px-3 py-1.5 text-left text-[12px] transition-colors hover:bg-white/10 ${
        props.danger ? 'text-red-400' : 'text-zinc-200'
      }`}
    >
      {props.icon}
      <span className="flex-1">{props.label}</span>
      {props.children}
    </button>
  );
}

const Divider = () => <div className="my-1 h-px bg-white/10" />;

export const ClipContextMenu = memo(function ClipContextMenu() {
  const menu = useEditor((s) => s.clipMenu);
  const [submenu, setSubmenu] = useState(false);

  useEffect(() => {
    if (!menu) return;
    setSubmenu(false);
    const close = () => dispatch('closeClipMenu');
    window.addEventListener('click', close);
    return () => window.removeEventListener('click', close);
  }, [menu]);

  if (!menu) return null;
  const { clip } = menu;
  const { left, top } = clipMenuPosition(menu.x, menu.y, window.innerWidth, window.innerHeight);
  // Every item acts and the window's click listener then closes the menu.
  return (
    <div
      data-testid="clip-menu"
      className="fixed z-[20000] min-w-[200px] rounded-md border border-white/10 bg-zinc-900 py-1 shadow-xl"
      style={{ left, top }}
      onContextMenu={(e) => e.preventDefault()}
    >
      {menu.type === 'video' ? (
        <>
          <Item
            testId="clip-menu-audio"
            icon={<Music size={13} />}
            label={clip.mute ? 'Recover Audio' : 'Separate Audio'}
            onClick={() => dispatch('toggleSeparateAudio', { clip })}
          />
          <Divider />
        </>
      ) : null}
      <Item testId="clip-menu-hide-keyframes" icon={<EyeOff size={13} />} label="Hide Keyframes" onClick={() => dispatch('setKeyframeView', { clipId: clip.id, property: null })} />
      <div className="relative" onMouseEnter={() => setSubmenu(true)} onMouseLeave={() => setSubmenu(false)}>
        <Item testId="clip-menu-keyframable" icon={<Diamond size={13} />} label="Keyframable" onClick={() => setSubmenu(true)}>
          <SkipForward size={11} className="text-zinc-600" />
        </Item>
        {submenu ? (
          <div
            data-testid="clip-menu-properties"
            className="absolute left-full top-0 max-h-[100px] min-w-[150px] overflow-y-auto rounded-md border border-white/10 bg-zinc-900 py-1 shadow-xl"
          >
            {KEYFRAME_PROPERTIES.map((p) => (
              <Item key={p} testId={`clip-menu-property-${p}`} icon={PROPERTY_ICONS[p]} label={KEYFRAME_PROPERTY_LABELS[p]} onClick={() => dispatch('setKeyframeView', { clipId: clip.id, property: p })} />
            ))}
          </div>
        ) : null}
      </div>
      <Divider />
      <Item testId="clip-menu-remove" icon={<X size={13} />} label="Remove Clip" danger onClick={() => dispatch('removeClip', { clipId: clip.id })} />
    </div>
  );
});
