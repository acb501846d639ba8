// The source monitor's player: the open asset's frames drawn on a canvas
// from the back end, its sound from the local media endpoint, the clock
// that follows the sound (or runs alone when the sound fails), and the
// panel's keys.
import { useCallback, useEffect, useLayoutEffect, useRef } from 'react';
import type { RefObject } from 'react';
import { invoke } from '../bridge/commands';
import { editorStore, setSession } from '../editor/store';
import { grabTimeMs } from '../compositor/frameSources';
import type { Asset } from '../model/project';
import { FrameOrder, TICK_MS, frameRequestAllowed, markTime, openSourceAsset, sourceKeyAction, sourceTick } from '../model/sourceMonitor';

const state = () => editorStore.getState();

export interface SourcePlayer {
  audioRef: RefObject<HTMLAudioElement | null>;
  canvasRef: RefObject<HTMLCanvasElement | null>;
  /** The open asset's length, seconds (0 until it is known). */
  durationRef: RefObject<number>;
  /** False once the sound failed: the clock then runs alone. */
  audioOkRef: RefObject<boolean>;
  /** The monitor's time, seconds. */
  clockRef: RefObject<number>;
  /** Whether the pointer is over the panel (its keys act only then). */
  hoveredRef: RefObject<boolean>;
  drawSourceFrame(time: number, force?: boolean): Promise<void>;
}

/** Paints the canvas black (sized 1280 x 720 when it has no size yet). */
function paintBlack(canvas: HTMLCanvasElement): void {
  const ctx = canvas.getContext('2d');
  if (!ctx) return;
  if (!canvas.width || !canvas.height) {
    canvas.width = 1280;
    canvas.height = 720;
  }
  ctx.fillStyle = '#000000';
  ctx.fillRect(0, 0, canvas.width, canvas.height);
}

/** Draws a frame's picture on the canvas if `keep` still holds once it is loaded; resolves either way. */
function drawPicture(canvas: HTMLCanvasElement, dataUrl: string, n: number, keep: () => boolean): Promise<void> {
  return new Promise<void>((resolve) => {
    const img = new Image();
    img.onload = () => {
      if (keep()) {
        canvas.width = img.naturalWidth;
        canvas.height = img.naturalHeight;
        canvas.getContext('2d')?.drawImage(img, 0, 0);
        canvas.dataset.frame = String(n);
      }
      resolve();
    };
    img.onerror = () => resolve();
    img.src = dataUrl;
  });
}

/**
 * Shows the open asset's frame at `time` (at most one request per 50 ms
 * unless forced); resolves once it is drawn, painted black or dropped.
 */
function useFrameDrawer(canvasRef: RefObject<HTMLCanvasElement | null>) {
  const lastRequestRef = useRef(0);
  const orderRef = useRef(new FrameOrder());
  return useCallback((time: number, force = false): Promise<void> => {
    const canvas = canvasRef.current;
    if (!canvas) return Promise.resolve();
    const now = performance.now();
    if (!force && !frameRequestAllowed(now, lastRequestRef.current)) return Promise.resolve();
    lastRequestRef.current = now;
    const asset = state().sourceAsset;
    if (!asset) return Promise.resolve();
    const n = orderRef.current.next();
    const stillCurrent = () => state().sourceAsset?.path === asset.path && canvasRef.current === canvas;
    return invoke('get_video_frame', { path: asset.path, timeMs: grabTimeMs(time) }).then(
      (dataUrl) => drawPicture(canvas, dataUrl, n, () => stillCurrent() && orderRef.current.accept(n)),
      () => {
        if (stillCurrent() && orderRef.current.accept(n)) paintBlack(canvas);
      },
    );
  }, []);
}

// Opening an asset (before the page paints, so that the first picture,
// the length and the sound are asked for at once).
function useOpenAsset(sourceAsset: Asset | null, p: SourcePlayer): void {
  const { audioRef, canvasRef, durationRef, audioOkRef, clockRef, drawSourceFrame } = p;
  useLayoutEffect(() => {
    const audio = audioRef.current;
    audioOkRef.current = true;
    clockRef.current = 0;
    durationRef.current = 0;
    setSession({ currentTime2: 0, isSourcePlaying: false });
    // The drawn-frame mark belongs to the asset shown: none yet for this one.
    if (canvasRef.current) delete canvasRef.current.dataset.frame;
    if (!sourceAsset) return;
    const projectPath = state().currentProjectPath ?? '';
    let live = true;
    const onError = () => {
      audioOkRef.current = false;
    };
    const onTime = () => {
      if (audio) setSession({ currentTime2: audio.currentTime });
    };
    if (audio) {
      // The earlier asset's sound stops here; this one's is set below.
      audio.pause();
      audio.removeAttribute('src');
      audio.load();
      audio.addEventListener('error', onError);
      audio.addEventListener('timeupdate', onTime);
    }
    openSourceAsset(projectPath, sourceAsset.name, {
      drawFirstFrame: () => drawSourceFrame(0, true),
      getDuration: (path) => invoke('get_duration', { path }),
      setDuration: (d) => {
        durationRef.current = d;
      },
      setAudioSource: (url) => {
        if (audio) audio.src = url;
      },
      live: () => live,
    });
    return () => {
      live = false;
      audio?.removeEventListener('error', onError);
      audio?.removeEventListener('timeupdate', onTime);
    };
  }, [sourceAsset, drawSourceFrame]);
}

// Playing and pausing.
function usePlayback(sourceAsset: Asset | null, isSourcePlaying: boolean, p: SourcePlayer): void {
  const { audioRef, durationRef, audioOkRef, clockRef, drawSourceFrame } = p;
  useEffect(() => {
    const audio = audioRef.current;
    if (!sourceAsset || !audio) return;
    if (!isSourcePlaying) {
      if (audioOkRef.current) {
        audio.pause();
        clockRef.current = audio.currentTime;
      }
      return;
    }
    if (audioOkRef.current) {
      if (Math.abs(audio.currentTime - clockRef.current) > 0.05) audio.currentTime = clockRef.current;
      audio.play().catch((err) => console.warn('audio play() failed, will retry via interval:', err));
    }
    const timer = setInterval(() => {
      const r = sourceTick({
        audioOk: audioOkRef.current,
        audioPaused: audio.paused,
        audioTime: audio.currentTime,
        clock: clockRef.current,
        duration: durationRef.current,
      });
      if (r.replay) audio.play().catch(() => {});
      clockRef.current = r.clock;
      if (r.stop) {
        clearInterval(timer);
        setSession({ currentTime2: r.clock, isSourcePlaying: false });
        return;
      }
      setSession({ currentTime2: r.clock });
      drawSourceFrame(r.clock);
    }, TICK_MS);
    return () => {
      clearInterval(timer);
      if (audioOkRef.current) audio.pause();
    };
  }, [isSourcePlaying, sourceAsset, drawSourceFrame]);
}

// The panel's keys, while the pointer is over it.
function usePanelKeys({ hoveredRef, audioRef, audioOkRef, clockRef }: SourcePlayer): void {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (!hoveredRef.current) return;
      const action = sourceKeyAction(e);
      if (action === 'toggle') {
        e.preventDefault();
        setSession((s) => ({ isSourcePlaying: !s.isSourcePlaying }));
        return;
      }
      if (!action) return;
      const audio = audioRef.current;
      const m = markTime(audioOkRef.current, audio ? audio.currentTime : null, clockRef.current);
      setSession(action === 'in' ? { inPoint: m } : { outPoint: m });
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
}

export function useSourcePlayer(sourceAsset: Asset | null, isSourcePlaying: boolean): SourcePlayer {
  const canvasRef = useRef<HTMLCanvasElement | null>(null);
  const player: SourcePlayer = {
    audioRef: useRef<HTMLAudioElement | null>(null),
    canvasRef,
    durationRef: useRef(0),
    audioOkRef: useRef(true),
    clockRef: useRef(0),
    hoveredRef: useRef(false),
    drawSourceFrame: useFrameDrawer(canvasRef),
  };
  useOpenAsset(sourceAsset, player);
  usePlayback(sourceAsset, isSourcePlaying, player);
  usePanelKeys(player);
  return player;
}
