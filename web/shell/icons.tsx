// Icons missing from the icon set in use, drawn in its style.
import { createLucideIcon } from 'lucide-react';

export const Youtube = createLucideIcon('youtube', [
  [
    'path',
    {
      d: 'M2.5 17a24.12 24.12 0 0 1 0-10 2 2 0 0 1 1.4-1.4 49.56 49.56 0 0 1 16.2 0A2 2 0 0 1 21.5 7a24.12 24.12 0 0 1 0 10 2 2 0 0 1-1.4 1.4 49.55 49.55 0 0 1-16.2 0A2 2 0 0 1 2.5 17',
      key: 'yt-frame',
    },
  ],
  ['path', { d: 'm10 15 5-3-5-3z', key: 'yt-play' }],
]);
