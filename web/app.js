// The analysis page: a board, the engine's lines for the board's position
// and games against the engine. The engine runs in a Web Worker and hears
// nothing but UCI commands (engine.js).
import {
  Chess, Chessground, INITIAL_FEN, castlingSide, chessgroundDests, kingCastlesTo, makeFen, makeSanAndPlay,
  makeSquare, makeUci, normalizeMove, parseFen, parseSquare, parseUci,
} from './vendor/board.js';
import { Engine, chooseBuild } from './engine.js';

const $ = (id) => document.getElementById(id);

const game = {
  startFen: INITIAL_FEN,
  chess960: false,
  start: Chess.default(),
  pos: Chess.default(),
  moves: [], // { uci, san, from, to }
};
let orientation = 'white';
let playing = false; // a game against the engine is on
let lines = []; // the current search's lines, by MultiPV index
let engine = null;

// ---- position and moves -------------------------------------------------

function positionFrom(fen) {
  const result = parseFen(fen.trim()).chain((setup) => Chess.fromSetup(setup));
  return result.isOk ? { pos: result.value } : { error: result.error.message };
}

// Castling rights with a king off its usual file, or with a rook off a
// corner, only exist in Chess960.
function needsChess960(pos) {
  return ['white', 'black'].some((color) => {
    const rooks = pos.castles.rook[color];
    if (rooks.a === undefined && rooks.h === undefined)
      return false;
    const rank = color === 'white' ? 0 : 56;
    return pos.board.kingOf(color) !== rank + 4 ||
      (rooks.a !== undefined && rooks.a !== rank) || (rooks.h !== undefined && rooks.h !== rank + 7);
  });
}

// A move as the engine writes it: castling as king takes rook in Chess960,
// as the king's two-square step otherwise.
function uciText(pos, move) {
  const side = castlingSide(pos, move);
  if (side && !game.chess960)
    return makeUci({ from: move.from, to: kingCastlesTo(pos.turn, side) });
  return makeUci(move);
}

// The legal move a UCI text names in pos, or null.
function moveFrom(pos, text) {
  const parsed = parseUci(text);
  const move = parsed && normalizeMove(pos, parsed);
  return move && pos.isLegal(move) ? move : null;
}

function play(move) {
  const uci = uciText(game.pos, move);
  const san = makeSanAndPlay(game.pos, move);
  game.moves.push({ uci, san, from: makeSquare(move.from), to: makeSquare(move.to) });
}

function setGame(fen, moves = []) {
  const { pos, error } = positionFrom(fen);
  if (error)
    return error;
  game.startFen = makeFen(pos.toSetup());
  game.start = pos;
  game.pos = pos.clone();
  game.moves = [];
  game.chess960 = $('chess960').checked || needsChess960(pos);
  $('chess960').checked = game.chess960;
  for (const text of moves)
    play(moveFrom(game.pos, text));
  return null;
}

const positionCommand = () =>
  `position fen ${game.startFen}` + (game.moves.length ? ' moves ' + game.moves.map((m) => m.uci).join(' ') : '');

// ---- the board -----------------------------------------------------------

const ground = Chessground($('board'), {
  movable: { free: false, showDests: true, events: { after: onBoardMove } },
  premovable: { enabled: false },
  animation: { duration: 150 },
});

function enginesTurn() {
  return playing && game.pos.turn !== $('side').value;
}

function refreshBoard() {
  const pos = game.pos;
  const last = game.moves.at(-1);
  ground.set({
    fen: makeFen(pos.toSetup()),
    orientation,
    turnColor: pos.turn,
    check: pos.isCheck() ? pos.turn : false,
    lastMove: last ? [last.from, last.to] : undefined,
    movable: {
      color: pos.isEnd() || enginesTurn() ? undefined : pos.turn,
      dests: chessgroundDests(pos, { chess960: game.chess960 }),
    },
  });
  $('fen').value = makeFen(pos.toSetup());
}

function onBoardMove(orig, dest) {
  const move = { from: parseSquare(orig), to: parseSquare(dest) };
  const piece = game.pos.board.get(move.from);
  if (piece?.role === 'pawn' && (dest[1] === '8' || dest[1] === '1'))
    move.promotion = $('promotion').value;
  const legal = normalizeMove(game.pos, move);
  if (!game.pos.isLegal(legal)) {
    refreshBoard();
    return;
  }
  play(legal);
  positionChanged();
}

function renderMoves() {
  const list = $('moves');
  list.replaceChildren();
  const first = game.start.fullmoves;
  game.moves.forEach((move, i) => {
    const whiteFirst = game.start.turn === 'white';
    const ply = i + (whiteFirst ? 0 : 1);
    const li = document.createElement('li');
    const number = first + Math.floor(ply / 2);
    li.textContent = (ply % 2 === 0 ? `${number}. ` : i === 0 ? `${number}… ` : '') + move.san;
    list.append(li);
  });
}

// ---- the engine's lines --------------------------------------------------

// The score from White's side, in pawns or as a mate.
function whiteScore(score, turn) {
  const sign = turn === 'white' ? 1 : -1;
  if (score.mate !== undefined)
    return { text: `#${sign * score.mate}`, share: sign * score.mate > 0 ? 1 : 0 };
  const pawns = (sign * score.cp) / 100;
  return { text: (pawns > 0 ? '+' : '') + pawns.toFixed(2), share: 1 / (1 + Math.exp(-0.9 * pawns)) };
}

function sanLine(pv) {
  const pos = game.pos.clone();
  const words = [];
  for (const text of pv) {
    const move = moveFrom(pos, text);
    if (!move)
      break;
    const number = pos.fullmoves;
    const prefix = pos.turn === 'white' ? `${number}. ` : words.length === 0 ? `${number}… ` : '';
    words.push(prefix + makeSanAndPlay(pos, move));
  }
  return words.join(' ');
}

function renderLines() {
  const list = $('lines');
  list.replaceChildren();
  list.dataset.fen = makeFen(game.pos.toSetup());
  list.dataset.depth = lines[0]?.depth ?? 0;
  for (const info of lines.filter(Boolean)) {
    const score = whiteScore(info.score, game.pos.turn);
    const li = document.createElement('li');
    const scoreText = document.createElement('span');
    scoreText.className = 'score';
    scoreText.textContent = score.text + (info.score.bound ? (info.score.bound === 'lowerbound' ? '≥' : '≤') : '');
    li.append(scoreText);
    if (info.wdl && $('show-wdl').checked) {
      const [win, draw, loss] = game.pos.turn === 'white' ? info.wdl : [...info.wdl].reverse();
      const wdl = document.createElement('span');
      wdl.className = 'wdl';
      wdl.textContent = `W ${(win / 10).toFixed(1)}% D ${(draw / 10).toFixed(1)}% L ${(loss / 10).toFixed(1)}%`;
      li.append(wdl);
    }
    li.append(`d${info.depth} ${sanLine(info.pv)}`);
    list.append(li);
  }
  const best = lines[0];
  const share = best ? whiteScore(best.score, game.pos.turn).share : 0.5;
  $('eval-fill').style.height = `${(share * 100).toFixed(1)}%`;
  $('eval-text').textContent = best ? whiteScore(best.score, game.pos.turn).text : '';
  $('stats').textContent = best
    ? `depth ${best.depth}/${best.seldepth} · ${(best.nodes / 1e6).toFixed(2)} M nodes · ` +
      `${(best.nps / 1e6).toFixed(2)} M nodes/s`
    : '';
}

let renderPending = false;
function onInfo(info) {
  lines[(info.multipv || 1) - 1] = info;
  // A deeper first line starts a new set: the others follow.
  if (info.multipv === 1 || !info.multipv)
    lines = lines.map((line) => (line && line.depth < info.depth - 1 ? undefined : line));
  if (!renderPending) {
    renderPending = true;
    requestAnimationFrame(() => {
      renderPending = false;
      renderLines();
    });
  }
}

// ---- what the engine does next -------------------------------------------

function gameOverText(pos) {
  const outcome = pos.outcome();
  if (!outcome)
    return '';
  return outcome.winner ? `Checkmate: ${outcome.winner === 'white' ? 'White' : 'Black'} wins.` : 'Draw.';
}

function positionChanged() {
  lines = [];
  refreshBoard();
  renderMoves();
  renderLines();
  const over = gameOverText(game.pos);
  $('game-status').textContent = over;
  if (!engine)
    return;
  if (over)
    engine.stop();
  else if (enginesTurn())
    engine.go(positionCommand(), `go movetime ${$('movetime').value}`, {
      info: onInfo,
      bestmove: (text) => {
        const move = moveFrom(game.pos, text);
        if (move) {
          play(move);
          positionChanged();
        }
      },
    });
  else if ($('analyse').checked)
    engine.go(positionCommand(), 'go infinite', { info: onInfo });
  else
    engine.stop();
}

function setPlaying(on) {
  playing = on;
  $('play').textContent = on ? 'Stop playing' : 'Play';
  engine?.setOptions({ 'Skill Level': on ? $('skill').value : 20 });
  if (on && $('side').value !== orientation) {
    orientation = $('side').value;
  }
  positionChanged();
}

// ---- controls ------------------------------------------------------------

function fillSelect(select, values, chosen) {
  for (const value of values)
    select.append(new Option(String(value), String(value), false, value === chosen));
}

function log(entry) {
  const text = entry.sent !== undefined ? `> ${entry.sent}` : entry.received !== undefined ? `< ${entry.received}`
    : entry.stderr !== undefined ? `! ${entry.stderr}` : entry.exit !== undefined ? `engine ended (${entry.exit})`
    : `error: ${entry.error}`;
  const pre = $('log');
  pre.textContent = (pre.textContent + text + '\n').split('\n').slice(-400).join('\n');
  if (entry.error || entry.exit !== undefined)
    $('engine-status').textContent = entry.error ? `The engine failed: ${entry.error}` : 'The engine has ended.';
}

function engineOptions() {
  return {
    MultiPV: $('multipv').value,
    UCI_ShowWDL: $('show-wdl').checked,
    UCI_Chess960: game.chess960,
    Threads: $('threads').value,
    Hash: $('hash').value,
  };
}

function optionsChanged() {
  engine?.setOptions(engineOptions());
  positionChanged();
}

function wireControls(build) {
  fillSelect($('multipv'), [1, 2, 3, 4, 5], 1);
  fillSelect($('skill'), Array.from({ length: 21 }, (_, i) => i), 20);
  const cores = build.threads ? Math.min(navigator.hardwareConcurrency || 1, 32) : 1;
  fillSelect($('threads'), Array.from({ length: cores }, (_, i) => i + 1), Math.max(1, Math.min(cores, 4)));
  $('threads').disabled = !build.threads;

  $('fen-form').addEventListener('submit', (event) => {
    event.preventDefault();
    const error = setGame($('fen').value);
    $('fen-error').textContent = error ? `Not a position: ${error}` : '';
    if (!error)
      optionsChanged();
  });
  $('new-game').addEventListener('click', () => {
    $('chess960').checked = false;
    setGame(INITIAL_FEN);
    optionsChanged();
  });
  $('undo').addEventListener('click', () => {
    // In a game the engine's reply goes too.
    const keep = game.moves.length - (playing && game.moves.length >= 2 ? 2 : 1);
    setGame(game.startFen, game.moves.slice(0, Math.max(keep, 0)).map((m) => m.uci));
    positionChanged();
  });
  $('flip').addEventListener('click', () => {
    orientation = orientation === 'white' ? 'black' : 'white';
    refreshBoard();
  });
  $('chess960').addEventListener('change', () => {
    setGame(game.startFen, game.moves.map((m) => m.uci));
    optionsChanged();
  });
  for (const id of ['multipv', 'show-wdl', 'threads', 'hash'])
    $(id).addEventListener('change', optionsChanged);
  $('analyse').addEventListener('change', positionChanged);
  $('play').addEventListener('click', () => setPlaying(!playing));
  $('skill').addEventListener('change', () => playing && engine.setOptions({ 'Skill Level': $('skill').value }));
}

async function main() {
  const build = chooseBuild();
  setGame(INITIAL_FEN);
  refreshBoard();
  renderLines();
  if (build.error) {
    $('engine-status').textContent = build.error;
    $('engine-status').classList.add('error');
    return;
  }
  $('engine-notes').textContent = build.notes.join(' ');
  wireControls(build);
  const starting = new Engine(build, log);
  await starting.start();
  engine = starting;
  engine.setOptions(engineOptions());
  $('engine-status').textContent = `Engine ready: ${build.file}` + (build.threads ? ' (threads)' : ' (one thread)');
  document.body.dataset.engine = 'ready';
  positionChanged();
}

main();
