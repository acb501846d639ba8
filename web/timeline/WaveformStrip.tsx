// The waveform of an audio clip: 200 peaks of its file drawn as bars on a
// canvas of 300 × 150 units stretched over the block.
import { useEffect, useRef, useState } from 'react';
import { invoke } from '../bridge/commands';
import { waveformBars } from '../model/timelineView';

const WAVEFORM_SAMPLES = 200;

export function WaveformStrip({ file, color }: { file: string; color: string }) {
  const canvasRef = useRef<HTMLCanvasElement | null>(null);
  const [peaks, setPeaks] = useState<number[]>([]);

  useEffect(() => {
    let live = true;
    invoke('get_waveform_data', { path: file, samples: WAVEFORM_SAMPLES }).then(
      (data) => {
        if (!live) return;
        setPeaks(Array.isArray(data) ? data.map((p) => (typeof p === 'number' && Number.isFinite(p) ? p : 0)) : []);
      },
      (err) => console.error(err),
    );
    return () => {
      live = false;
    };
  }, [file]);

  useEffect(() => {
    const canvas = canvasRef.current;
    const ctx = canvas?.getContext('2d');
    if (!canvas || !ctx) return;
    ctx.clearRect(0, 0, canvas.width, canvas.height);
    ctx.fillStyle = color;
    for (const b of waveformBars(peaks)) ctx.fillRect(b.x, b.y, b.w, b.h);
  }, [peaks, color]);

  return <canvas ref={canvasRef} data-testid="waveform" data-peaks={peaks.length} className="pointer-events-none absolute inset-0 h-full w-full" />;
}
