// The timeline's data model and arithmetic, free of any view code.
export * from './types';
export * from './constants';
export * from './helpers';
export * from './keyframes';
export * from './timelineState';
