import { describe, expect, it, vi } from 'vitest';
import { forwardingInvoke } from '../bridge/commands';
import type { CommandName } from '../bridge/commands';
import {
  NOTIFICATION_ERROR,
  linkLabel,
  once,
  parseNotifications,
  planSpotlight,
  receiveNotifications,
  safeImage,
  safeLink,
  spotlightPill,
  utcDay,
  type Notification,
  type ReceiveDeps,
} from './notifications';

function item(id: string, type_: string | null): Notification {
  return { key: id, id, title: id, type_, description: '', image: null, link: null, link_text: null };
}

describe('planSpotlight', () => {
  const today = '2026-12-17';
  // [stored date, type_ values, shown, ids shown, date written]
  const cases: [string | null, (string | null)[], boolean, string[], string | null][] = [
    [null, ['update'], true, ['0'], today],
    [null, ['urgent', null, 'update'], true, ['0', '2'], today],
    ['2026-12-16', ['urgent'], true, ['0'], today],
    ['garbage', ['update'], true, ['0'], today],
    [today, ['update', 'urgent'], false, [], null],
    [null, [], false, [], null],
    [null, [null, 'news', 'Update', 'URGENT', ''], false, [], null],
    ['2026-12-16', ['info'], false, [], null],
  ];
  it.each(cases)('stored %j, types %j', (stored, types, shown, ids, written) => {
    const list = types.map((t, i) => item(String(i), t));
    const plan = planSpotlight(stored, list, today);
    expect(plan).toEqual({ show: shown, items: ids.map((i) => list[Number(i)]), dateToStore: written });
  });
});

describe('utcDay', () => {
  it.each([
    ['2026-12-17T23:59:59.999Z', '2026-12-17'],
    ['2026-12-17T00:00:00.000Z', '2026-12-17'],
    // 01:30 on the 18th at UTC+3 is still the 17th in UTC
    ['2026-12-18T01:30:00+03:00', '2026-12-17'],
    ['2026-12-17T22:30:00-03:00', '2026-12-18'],
  ])('%s -> %s', (moment, day) => {
    expect(utcDay(new Date(moment))).toBe(day);
  });
});

describe('address filters', () => {
  it.each([
    ['https://example.invalid/notes', 'https://example.invalid/notes', 'https://example.invalid/notes'],
    ['http://127.0.0.1:8000/a b', 'http://127.0.0.1:8000/a%20b', 'http://127.0.0.1:8000/a%20b'],
    ['HTTPS://EXAMPLE.invalid/', 'https://example.invalid/', 'https://example.invalid/'],
    ['  https://example.invalid/x  ', 'https://example.invalid/x', 'https://example.invalid/x'],
    ['javascript:alert(1)', null, null],
    [' JaVaScRiPt:alert(1)', null, null],
    ['java\tscript:alert(1)', null, null],
    ['data:text/html,<script>alert(1)</script>', null, null],
    ['data:image/png;base64,iVBORw0KGgo=', null, 'data:image/png;base64,iVBORw0KGgo='],
    ['data:image/svg+xml,<svg/>', null, 'data:image/svg+xml,<svg/>'],
    ['file:///etc/passwd', null, null],
    ['asset://localhost/%2Fhome', null, null],
    ['//example.invalid/x', null, null],
    ['/relative/path', null, null],
    ['', null, null],
    [42, null, null],
    [null, null, null],
  ])('%j: link %j, image %j', (value, link, image) => {
    expect(safeLink(value)).toBe(link);
    expect(safeImage(value)).toBe(image);
  });
});

describe('parseNotifications', () => {
  const full = {
    id: 'welcome',
    title: 'Welcome',
    type_: 'update',
    description: 'Version 0.2.0 is out.',
    image: 'https://example.invalid/w.png',
    link: 'https://example.invalid/notes',
    link_text: 'Read the notes',
    repeat: false,
  };

  it('keeps a well-formed list in order with every field', () => {
    const plain = { id: 'plain', title: 'Plain', type_: null, description: 'No extras', image: null, link: null, link_text: null, repeat: true };
    const { repeat: _a, ...fullFields } = full;
    const { repeat: _b, ...plainFields } = plain;
    expect(parseNotifications([full, plain])).toEqual([
      { key: '0:welcome', ...fullFields },
      { key: '1:plain', ...plainFields },
    ]);
  });

  it.each([
    ['null', null],
    ['an object', { messages: [full] }],
    ['a text', 'not json'],
    ['a number', 3],
  ])('an answer that is %s is an empty list', (_what, answer) => {
    expect(parseNotifications(answer)).toEqual([]);
  });

  it('keeps the usable entries of a list with broken ones', () => {
    const list = parseNotifications([
      null,
      'text',
      [full],
      { id: 'no-text' },
      { id: 'only-title', title: 'T' },
      { description: 'only description' },
      { id: 7, title: { x: 1 }, description: 'numeric id, object title', type_: 5, link_text: 'x' },
      full,
      full,
    ]);
    expect(list.map((n) => [n.key, n.title, n.description, n.type_])).toEqual([
      ['4:only-title', 'T', '', null],
      ['5:', '', 'only description', null],
      ['6:7', '', 'numeric id, object title', null],
      ['7:welcome', 'Welcome', 'Version 0.2.0 is out.', 'update'],
      ['8:welcome', 'Welcome', 'Version 0.2.0 is out.', 'update'],
    ]);
    // a label without a link is dropped with it
    expect(list[2].link_text).toBeNull();
  });

  it('drops unsafe links and images but keeps the announcement', () => {
    const [n] = parseNotifications([
      { ...full, link: 'javascript:alert(document.cookie)', image: 'file:///etc/hosts' },
    ]);
    expect(n.title).toBe('Welcome');
    expect(n.link).toBeNull();
    expect(n.link_text).toBeNull();
    expect(n.image).toBeNull();
  });
});

describe('labels', () => {
  it.each([
    ['Read', 'Access', 'Read'],
    ['', 'Access', 'Access'],
    [null, 'Access', 'Access'],
    [null, 'View Details', 'View Details'],
  ])('link_text %j with fallback %j -> %j', (linkText, fallback, label) => {
    expect(linkLabel({ link_text: linkText }, fallback)).toBe(label);
  });

  it.each([
    ['update', 'Update'],
    ['urgent', 'Urgent'],
    [null, 'Urgent'],
  ])('pill for %j is %j', (type_, pill) => {
    expect(spotlightPill({ type_ })).toBe(pill);
  });
});

describe('receiveNotifications', () => {
  function deps(over: Partial<ReceiveDeps> = {}) {
    const stored: string[] = [];
    const calls = vi.fn(async (_cmd: CommandName, _args: object | undefined) => [
      { id: 'a', title: 'A', type_: 'urgent', description: 'd', repeat: false },
    ]);
    const d: ReceiveDeps = {
      getSettingsFolder: () => '/home/u/reelmint_settings',
      invoke: forwardingInvoke(calls),
      getStoredDate: () => null,
      storeDate: (date) => stored.push(date),
      now: () => new Date('2026-12-17T10:00:00Z'),
      error: vi.fn(),
      ...over,
    };
    return { d, stored, calls };
  }

  it('asks the back end with the settings folder and records the spotlight day', async () => {
    const { d, stored, calls } = deps();
    const start = await receiveNotifications(d);
    expect(calls).toHaveBeenCalledWith('check_notifications', { settingsPath: '/home/u/reelmint_settings' });
    expect(start.notifications.map((n) => n.id)).toEqual(['a']);
    expect(start.spotlight.map((n) => n.id)).toEqual(['a']);
    expect(stored).toEqual(['2026-12-17']);
  });

  it('asks nothing without a settings folder', async () => {
    const { d, stored, calls } = deps({ getSettingsFolder: () => null });
    expect(await receiveNotifications(d)).toEqual({ notifications: [], spotlight: [] });
    expect(calls).not.toHaveBeenCalled();
    expect(stored).toEqual([]);
  });

  it('logs a failure and shows nothing', async () => {
    const { d, stored } = deps({ invoke: async () => Promise.reject('error sending request') });
    expect(await receiveNotifications(d)).toEqual({ notifications: [], spotlight: [] });
    expect(d.error).toHaveBeenCalledWith(NOTIFICATION_ERROR, 'error sending request');
    expect(stored).toEqual([]);
  });

  it('shows the feed but not the spotlight on the day it was shown', async () => {
    const { d, stored } = deps({ getStoredDate: () => '2026-12-17' });
    const start = await receiveNotifications(d);
    expect(start.notifications).toHaveLength(1);
    expect(start.spotlight).toEqual([]);
    expect(stored).toEqual([]);
  });
});

describe('once', () => {
  it('runs the work for the first caller only, however many ask', async () => {
    const work = vi.fn(async () => ['x']);
    const get = once(work);
    const [a, b] = await Promise.all([get(), get()]);
    await get();
    expect(work).toHaveBeenCalledTimes(1);
    expect(a).toBe(b);
  });
});
