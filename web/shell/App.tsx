// Placeholder root: replaced by the full root component.
export default function App() {
  return (
    <div className="flex h-full items-center justify-center bg-zinc-950 text-zinc-200">
      <h1 className="text-2xl font-bold tracking-widest" data-testid="app-title">
        ReelMint
      </h1>
    </div>
  );
}
