#!/usr/bin/env node
// Quillon's WebAssembly engine on the console, for match runners and tests:
// UCI over standard input and output, as the native program speaks it.
// Program arguments are commands, as for the native program:
//   node web/quillon-cli.mjs bench
// QUILLON_ENGINE=<file> picks the build (default quillon.js beside this file,
// for example quillon-threads.js for the one with threads).
import { createRequire } from 'node:module';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';

// emscripten's loader would fetch the .wasm file, which Node.js cannot do
// for a file path: without fetch it reads the file instead.
globalThis.fetch = undefined;

const here = path.dirname(fileURLToPath(import.meta.url));
const enginePath = path.resolve(here, process.env.QUILLON_ENGINE || 'quillon.js');
const Quillon = createRequire(import.meta.url)(enginePath);

const engine = await Quillon({
  print: (line) => process.stdout.write(line + '\n'),
  printErr: (line) => process.stderr.write(line + '\n'),
  onExit: (code) => process.exit(code),
});

const input = readline.createInterface({ input: process.stdin, crlfDelay: Infinity });
input.on('line', (line) => engine.postCommand(line));
input.on('close', () => engine.postCommand(null));
