// The analysis page (web/index.html) in headless Chromium, served from this
// machine as a user's static server would serve it: once cross-origin
// isolated, so that it runs the engine with threads, and once without the
// headers, so that it falls back to the engine without threads.
//   QUILLON_SCREENSHOT  where the screenshot of board and lines goes
//   CHROMIUM            the browser (default: chromium on PATH)
import assert from 'node:assert/strict';
import { accessSync, constants, mkdirSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const { chromium } = createRequire(path.join(root, 'web/package.json'))('playwright-core');
const { serve } = await import(path.join(root, 'tools/serve_web.mjs'));

function findChromium() {
  if (process.env.CHROMIUM)
    return process.env.CHROMIUM;
  for (const folder of (process.env.PATH || '').split(path.delimiter)) {
    const candidate = path.join(folder, 'chromium');
    try {
      accessSync(candidate, constants.X_OK);
      return candidate;
    } catch {
      // Not in this folder.
    }
  }
  throw new Error('chromium is not on PATH (make long-test TARGET=wasm installs it)');
}

// A browser without the background services that would reach out to the
// network; Playwright itself runs it headless and without the sandbox.
async function openPage(isolated) {
  const server = await serve(path.join(root, 'web'), { isolated });
  const browser = await chromium.launch({
    executablePath: findChromium(),
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
  const page = await browser.newPage({ viewport: { width: 1200, height: 760 } });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  const close = async () => {
    await browser.close();
    server.close();
  };
  return { page, errors, close };
}

const log = (page) => page.textContent('#log');

// Analysis at `lines` MultiPV of the position now on the board, down to `depth`.
async function waitForAnalysis(page, depth, lines, fen) {
  await page.waitForFunction(
    ([depth, lines, fen]) => {
      const list = document.querySelector('#lines');
      return Number(list.dataset.depth) >= depth && list.children.length >= lines && (!fen || list.dataset.fen === fen);
    },
    [depth, lines, fen],
    { timeout: 120000 },
  );
}

// Clicks a square, then another: a move by clicks, as a user makes it.
async function clickMove(page, from, to) {
  const box = await page.locator('#board cg-board').boundingBox();
  const size = box.width / 8;
  const centre = (square) => ({
    x: box.x + (square.charCodeAt(0) - 97 + 0.5) * size,
    y: box.y + (8 - Number(square[1]) + 0.5) * size,
  });
  for (const square of [from, to]) {
    const { x, y } = centre(square);
    await page.mouse.click(x, y);
  }
}

test('cross-origin isolated: analysis, a move on the board, a game move, a screenshot', async () => {
  const { page, errors, close } = await openPage(true);
  try {
    await page.waitForSelector('body[data-engine=ready]', { timeout: 60000 });
    assert.match(await log(page), /^< uciok$/m);
    assert.match(await page.textContent('#engine-status'), /quillon-threads\.js/);

    await page.selectOption('#multipv', '3');
    await waitForAnalysis(page, 12, 3, 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1');
    const startLines = await page.$$eval('#lines li', (items) => items.map((item) => item.textContent));
    assert.equal(startLines.length, 3);
    for (const line of startLines)
      assert.match(line, /^[+-]\d+\.\d\d[≤≥]?d\d+ 1\. [NBRQK]?[a-h]?x?[a-h][1-8]/);
    assert.match(await page.textContent('#stats'), /M nodes\/s/);

    // A move made on the board: the lines follow the new position, and show
    // the win/draw/loss estimate once asked.
    await clickMove(page, 'e2', 'e4');
    const afterE4 = 'rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1';
    await waitForAnalysis(page, 8, 3, afterE4);
    assert.match(await page.textContent('#moves'), /1\. e4/);
    assert.match((await page.$$eval('#lines li', (items) => items[0].textContent)), /d\d+ 1… /);
    await page.check('#show-wdl');
    await waitForAnalysis(page, 12, 3, afterE4);
    assert.match((await page.$$eval('#lines li', (items) => items[0].textContent)), /W \d+\.\d% D \d+\.\d% L \d+\.\d%/);
    await page.screenshot({ path: screenshotPath(), fullPage: true });

    // A game: the user has White, so the engine answers e4 at once.
    await page.selectOption('#movetime', '100');
    await page.click('#play');
    await page.waitForFunction(() => document.querySelectorAll('#moves li').length === 2, null, { timeout: 30000 })
      .catch(async (error) => assert.fail(`${error.message}\n${await log(page)}`));
    assert.match(await page.textContent('#moves'), /1\. e4\s*\S+/);
    assert.match(await log(page), /^> go movetime 100$/m);
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});

test('without isolation the page falls back to the engine without threads', async () => {
  const { page, errors, close } = await openPage(false);
  try {
    await page.waitForSelector('body[data-engine=ready]', { timeout: 60000 });
    assert.match(await page.textContent('#engine-status'), /quillon\.js \(one thread\)/);
    assert.match(await page.textContent('#engine-notes'), /not cross-origin isolated/);
    assert.ok(await page.isDisabled('#threads'));
    await page.selectOption('#multipv', '3');
    await waitForAnalysis(page, 12, 3);
    // A Chess960 setup by FEN: castling is king takes rook.
    const chess960 = 'bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf - 0 1';
    await page.fill('#fen', chess960);
    await page.click('#fen-form button');
    assert.ok(await page.isChecked('#chess960'));
    await waitForAnalysis(page, 8, 3, 'bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w KQkq - 0 1');
    assert.match(await log(page), /^> setoption name UCI_Chess960 value true$/m);
    // A stop reaches the engine during its search: the analysis ends.
    await page.uncheck('#analyse');
    await page.waitForFunction(() => /^> stop\n(.*\n)*< bestmove /m.test(document.querySelector('#log').textContent), null,
      { timeout: 10000 });
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});

function screenshotPath() {
  const file = process.env.QUILLON_SCREENSHOT || path.join(root, 'build/analysis-board.png');
  mkdirSync(path.dirname(file), { recursive: true });
  return file;
}
