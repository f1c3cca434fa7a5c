// What the page takes from its board libraries, bundled into vendor/board.js
// (npm run bundle): chessground draws the board, chessops knows the rules.
export { Chessground } from 'chessground';
export { Chess, castlingSide, normalizeMove } from 'chessops/chess';
export { chessgroundDests } from 'chessops/compat';
export { makeFen, parseFen, INITIAL_FEN } from 'chessops/fen';
export { makeSanAndPlay } from 'chessops/san';
export { kingCastlesTo, makeSquare, makeUci, parseSquare, parseUci } from 'chessops/util';
