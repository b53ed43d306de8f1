#pragma once

#include "signin/login_store_document.h"

#include <QByteArray>

// The largest document read. The file normally holds two names in about a kilobyte; the
// cap keeps a stray or hostile file from exhausting memory.
inline constexpr qsizetype kMaxLoginStoreDocumentBytes = 4 * 1024 * 1024;

// Reads a remembered sign-in document (byte-order mark optional) and returns the manager's
// keys, the table to use (the one named "dsLogin" in any case, else the first) and the
// journal. Throws AppError with the storage's own texts:
//
// - "[FireDAC][Stan]-719. Invalid JSON storage format. Position [n]": bytes that are not a
//   token, a bad escape or keyword, a broken UTF-8 sequence, a value of the wrong kind for
//   its key, or an early end. n counts the bytes read, the byte-order mark included, when the
//   fault was found: the offending byte counts as read, so a fault at the first byte after
//   the mark is Position [4]; an early end gives the file's length (0 for an empty file, 3
//   for a file holding only the mark). A number or a text is read whole before its value is
//   judged (an integer out of range, a fraction where an integer is due, an unknown state
//   name), so such a fault reports the position just after the token. A document longer than
//   kMaxLoginStoreDocumentBytes fails at once with n = that cap + 1.
// - "[FireDAC][Stan]-712. Cannot read [name] object": a required object or list is missing
//   at its place (named by its key, or "Table" for an empty "TableList"); a member stands
//   where no key is expected (named by the object being read: "Manager", "Table", "Column",
//   "UpdatesJournal", "Original", "Current", "Proposed", and for the items of plain lists
//   the list's key, "RowList" or "Changes"); a record carries an "Exception" object, which
//   this system does not keep ("Exception"); or "<unknown>" where a value that is not the
//   expected object or list stands (null included).
// - "[FireDAC][Stan]-715. Class [name] is not registered": an item of a typed list whose
//   "class" is not the list's kind ("Table" in "TableList", "Column" in "ColumnList"; no kind
//   is registered for "ConstraintList", "ViewList" and "RelationList", so any item there);
//   a missing or null "class" reads as the empty name.
//
// Keys are compared without regard to case and must come in the fixed order; a scalar key
// may be missing or null and then takes its default. The journal is read from "Manager" when
// "UpdatesRegistry" is true, else from the table, and is expected nowhere else. A text ends at
// U+0000, as the writer ends it: the rest of it is read but not kept. Bytes below 0x80 are
// taken as they stand inside texts; from 0x80 up they must form two- or three-byte UTF-8
// sequences (surrogate halves included): a four-byte sequence, an overlong form or a missing
// continuation fails with -719 at the first byte that cannot belong to such a sequence.
// Values in value objects must be texts (or null). Nothing after the "Manager" object is
// examined. The reader follows the document's fixed shape and never recurses on the input, so
// nesting depth cannot exhaust the stack.
StoreDocument readLoginStoreDocument(const QByteArray& bytes);
