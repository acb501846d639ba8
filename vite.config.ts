import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import tailwindcss from '@tailwindcss/vite';

// The page is built into one script bundle and one stylesheet; the host
// embeds the output folder into the executable.
export default defineConfig({
  root: 'web',
  publicDir: 'images',
  plugins: [react(), tailwindcss()],
  build: {
    outDir: '../build/dist',
    emptyOutDir: true,
    cssCodeSplit: false,
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 4096,
    rollupOptions: { output: { codeSplitting: false } },
  },
  test: {
    root: '.',
    include: ['web/**/*.test.ts', 'web/**/*.test.tsx'],
    environment: 'node',
  },
});
