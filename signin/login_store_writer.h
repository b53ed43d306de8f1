#pragma once

#include "signin/login_store_document.h"

#include <QByteArray>

// The file's bytes for a table store: the UTF-8 byte-order mark, then the document on one
// line, keys in their fixed order, every key equal to its default left out. The journal goes
// into "Manager" when the store keeps it at its level ("UpdatesRegistry" true), else into the
// table. Texts are written from their UTF-16 units one at a time: U+0000 ends the text,
// surrogate halves become three-byte sequences each, "/" is written "\/", and the other
// control characters are \b \t \n \f \r or \u with four upper-case hexadecimal digits.
QByteArray writeLoginStoreDocument(const StoreDocument& document);

// One text as the document writes it, quotes included.
void appendStoreText(QByteArray& out, const QString& text);
