// The media library panel.
export { AssetBrowser } from './AssetBrowser';
