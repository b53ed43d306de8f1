#pragma once

#include <QByteArray>
#include <QString>

// The remembered sign-in file on disk. Both throw AppError with the texts the login dialog
// shows, naming the full path and the system's reason.

// Reads at most maxBytes + 1 bytes (so that an oversized file is recognised without reading
// it all) under a shared lock: other programs may read the file meanwhile, but a save by this
// program cannot replace it. Fails with "Cannot open file "<full path>". <reason>".
QByteArray readLoginStoreFile(const QString& path, qsizetype maxBytes);

// Writes the bytes to a new temporary file in the target's folder, flushes it to disk and
// then puts it in the target's place, so that a failure at any step (a full disk, a crash)
// leaves the previous file whole. An existing target is held under an exclusive lock
// meanwhile and must be writable. Fails with "Cannot create file "<full path>". <reason>".
void writeLoginStoreFile(const QString& path, const QByteArray& bytes);
