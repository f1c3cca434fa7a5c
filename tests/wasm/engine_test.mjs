// The WebAssembly engine under Node.js (web/quillon-cli.mjs) against the
// native one: the same counts, options and answers.
//   QUILLON_ENGINE         the WebAssembly engine's quillon*.js
//   QUILLON_NATIVE_ENGINE  the native engine
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const wasmEngine = process.env.QUILLON_ENGINE;
const nativeEngine = process.env.QUILLON_NATIVE_ENGINE;
assert.ok(wasmEngine && nativeEngine, 'QUILLON_ENGINE and QUILLON_NATIVE_ENGINE name the engines');
const threaded = path.basename(wasmEngine).includes('-threads');

const engines = {
  wasm: { command: process.execPath, args: [path.join(root, 'web/quillon-cli.mjs')], env: { QUILLON_ENGINE: wasmEngine } },
  native: { command: nativeEngine, args: [], env: {} },
};

// An engine process driven line by line.
class Engine {
  constructor(kind, args = [], cwd = root) {
    const { command, args: base, env } = engines[kind];
    this.process = spawn(command, [...base, ...args], { cwd, env: { ...process.env, ...env } });
    this.lines = [];
    this.errors = '';
    this.waiters = [];
    let pending = '';
    this.process.stdout.setEncoding('utf8').on('data', (chunk) => {
      pending += chunk;
      for (let end; (end = pending.indexOf('\n')) >= 0; pending = pending.slice(end + 1))
        this.lines.push(pending.slice(0, end).replace(/\r$/, ''));
      this.waiters = this.waiters.filter((waiter) => !waiter());
    });
    this.process.stderr.setEncoding('utf8').on('data', (chunk) => (this.errors += chunk));
    this.exited = new Promise((resolve) => this.process.on('close', (code) => resolve(code)));
  }

  send(...lines) {
    for (const line of lines)
      this.process.stdin.write(line + '\n');
  }

  // The first line from index `from` on that matches, waited for.
  waitFor(pattern, from = 0, timeoutMs = 60000) {
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`no line matching ${pattern}; got:\n${this.lines.join('\n')}`)), timeoutMs);
      const look = () => {
        const index = this.lines.findIndex((line, i) => i >= from && pattern.test(line));
        if (index < 0)
          return false;
        clearTimeout(timer);
        resolve(index);
        return true;
      };
      if (!look())
        this.waiters.push(look);
    });
  }

  // Sends the lines, ends the input and waits for the exit.
  async finish(...lines) {
    this.send(...lines);
    this.process.stdin.end();
    const code = await this.exited;
    return { code, lines: this.lines, errors: this.errors };
  }
}

// One engine run on the whole input (or on program arguments).
function run(kind, input, args = [], cwd = root) {
  return new Engine(kind, args, cwd).finish(...input);
}

// The same, with every go left to finish before the next line goes.
async function runInTurn(kind, input) {
  const engine = new Engine(kind);
  for (const line of input) {
    const from = engine.lines.length;
    engine.send(line);
    if (line.startsWith('go '))
      await engine.waitFor(/^bestmove /, from);
  }
  return engine.finish();
}

const nodesSearched = (text) => Number(/Nodes searched\s*: (\d+)/.exec(text)?.[1]);

// Search output without what depends on the clock.
const timeless = (lines) =>
  lines.slice(1).map((line) => line.replace(/ (time|nps|hashfull) \d+/g, ''));

test('bench searches the native node counts', async () => {
  for (const args of [['bench'], ['bench', '16', '1', '13', 'default', 'depth', 'classical']]) {
    const [wasm, native] = await Promise.all([run('wasm', [], args), run('native', [], args)]);
    assert.equal(wasm.code, 0, wasm.errors);
    assert.ok(nodesSearched(native.errors) > 0);
    assert.equal(nodesSearched(wasm.errors), nodesSearched(native.errors), args.join(' '));
  }
});

test('perft counts are the published ones', async () => {
  const cases = [
    ['startpos', 5, 4865609],
    ['fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1', 4, 4085603],
    ['fen 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1', 5, 674624],
  ];
  // Each count is waited for: the next go would stop a perft still running.
  const engine = new Engine('wasm');
  for (const [position, depth] of cases) {
    const from = engine.lines.length;
    engine.send(`position ${position}`, `go perft ${depth}`);
    await engine.waitFor(/^Nodes searched: /, from);
  }
  const { lines } = await engine.finish();
  const counts = lines.filter((line) => line.startsWith('Nodes searched:')).map((line) => Number(line.split(': ')[1]));
  assert.deepEqual(counts, cases.map(([, , nodes]) => nodes));
});

test('a Chess960 search and the options answer as natively', async () => {
  const input = [
    'uci',
    'setoption name UCI_Chess960 value true',
    'position fen bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf - 0 1 moves g2g3 d7d5',
    'go depth 9',
    'setoption name SyzygyPath value /no/such/folder',
    'setoption name UCI_Chess960 value false',
    'setoption name Threads value 1',
    'setoption name Hash value 1024',
    'setoption name Hash value 33554432',
    'setoption name MultiPV value 2',
    'setoption name UCI_ShowWDL value true',
    'position startpos moves e2e4',
    'go depth 8',
    'd',
    'eval',
  ];
  const [wasm, native] = await Promise.all([runInTurn('wasm', input), runInTurn('native', input)]);
  assert.equal(wasm.code, 0, wasm.errors);
  assert.deepEqual(timeless(wasm.lines), timeless(native.lines));
});

test('Hash up to 1024 MiB; a larger table is refused and the old one kept', async () => {
  const { lines, code } = await run('wasm', [
    'setoption name Hash value 1024',
    'setoption name Hash value 2048',
    'go depth 10',
  ]);
  assert.equal(code, 0);
  const refusals = lines.filter((line) => line.startsWith('info string Failed to allocate'));
  assert.deepEqual(refusals, ['info string Failed to allocate 2048MB for transposition table, keeping the previous size']);
  // The 1024 MiB table stays: the search fills a part of it.
  const hashfull = lines.filter((line) => line.startsWith('info depth')).map((line) => Number(/hashfull (\d+)/.exec(line)?.[1] ?? 0));
  assert.ok(lines.some((line) => line.startsWith('bestmove')));
  assert.ok(Math.max(...hashfull) < 10, 'a nearly empty table of 1024 MiB');
});

test('Threads above 1 only with threads', async () => {
  const { lines, code } = await run('wasm', ['setoption name Threads value 3', 'isready', 'go depth 12']);
  assert.equal(code, 0);
  const refusal = 'info string Failed to start 3 search threads, keeping 1';
  assert.equal(lines.includes(refusal), !threaded);
  assert.ok(lines.some((line) => /^bestmove \S+/.test(line)));
});

test('commands during a search are answered as natively', async () => {
  const engine = new Engine('wasm');
  engine.send('go infinite');
  await engine.waitFor(/^info depth 5 /);
  // isready is answered at once, and the search goes on.
  let from = engine.lines.length;
  engine.send('isready');
  await engine.waitFor(/^readyok$/, from);
  from = engine.lines.length;
  await engine.waitFor(/^info depth \d+ /, from);
  // setoption ends the search first: its bestmove comes before readyok.
  from = engine.lines.length;
  engine.send('setoption name MultiPV value 1', 'isready');
  const bestmove = await engine.waitFor(/^bestmove /, from);
  assert.ok((await engine.waitFor(/^readyok$/, from)) > bestmove);
  // A ponder search reports only after ponderhit, then ends on its clock.
  from = engine.lines.length;
  engine.send('go ponder wtime 1000 btime 1000');
  await engine.waitFor(/^info depth 3 /, from);
  await new Promise((resolve) => setTimeout(resolve, 1500));
  assert.ok(!engine.lines.slice(from).some((line) => line.startsWith('bestmove')));
  engine.send('ponderhit');
  await engine.waitFor(/^bestmove /, from);
  // quit during a search ends it with its bestmove, and the program.
  from = engine.lines.length;
  engine.send('go infinite');
  await engine.waitFor(/^info depth 3 /, from);
  const { code } = await engine.finish('quit');
  assert.equal(code, 0);
  assert.ok(engine.lines.slice(from).some((line) => line.startsWith('bestmove')));
});

test('files the engine cannot find are answered as natively; a debug log is written', async () => {
  const folder = mkdtempSync(path.join(tmpdir(), 'quillon-wasm-'));
  try {
    // The engine's own file system is in memory: the log stays there.
    const logged = await run('wasm', ['setoption name Debug Log File value game.log', 'isready'], [], folder);
    assert.equal(logged.code, 0);
    assert.ok(logged.lines.includes('readyok'));
    // A log that cannot be opened is refused and the engine goes on; a
    // network that cannot be found ends it.
    for (const [input, exitCode] of [
      [[`setoption name Debug Log File value ${folder}/no/such/folder/game.log`, 'isready'], 0],
      [['setoption name EvalFile value no-such-network.nnue', 'go depth 1'], 1],
    ]) {
      const [wasm, native] = await Promise.all([run('wasm', input, [], folder), run('native', input, [], folder)]);
      assert.equal(native.code, exitCode);
      assert.equal(wasm.code, native.code);
      assert.equal(wasm.errors, native.errors);
      assert.deepEqual(wasm.lines.slice(1), native.lines.slice(1));
    }
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
});
