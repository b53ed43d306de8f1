#pragma once

#include "signin/login_store_document.h"

#include <QByteArray>
#include <QString>

// The two fields of dsLogin that the login dialog binds: Edit1 to company, Edit2 to username.
// There is deliberately no field for the password: it can never reach the file.
enum class LoginField { Company, Username };

// dsLogin, the login dialog's memory table of the remembered company and user name, with
// its JSON file. Errors are AppError exceptions with the storage's and the data layer's own
// texts; see login_store_reader.h for the document errors.
//
// How the dialog drives it:
// - FormShow: when the file exists, load(path); then open(). A failed load leaves the table
//   closed and holding the built-in definition with no record, so that the next save writes
//   a document the following load accepts.
// - After a load, the edits show company() and username(): the first record in file order
//   that is not Deleted, an empty text for a null value or when there is no record.
// - Every user change of Edit1's or Edit2's text (QLineEdit::textEdited, not textChanged, so
//   that filling the edits after a load is not an edit) calls fieldEdited(). The first such
//   call puts the table into editing: it adds the one record when the table shows none,
//   else edits the first one. The record is posted only by prepareSave(), the first step of
//   save(): one post per Login click that follows typing, so a first file has SavePoint 1
//   and no RowPriorState. Nothing is posted while the user types or leaves an edit.
// - Button1Click: save(path) first; the sign-in itself reads the edits, not the table.
//
// An edit emptied by the user stores an empty text (written ""); it loads back as an empty
// edit like a missing value does. A text longer than the column's Size (200 characters in
// the built-in definition) is cut to that size, without splitting a surrogate pair; the
// dialog should limit its edits to the same length so that what is shown is what is kept.
// While the table is closed, fieldEdited() does nothing.
//
// Posting follows the store's bookkeeping: a new record takes row id 0, or the highest id
// read or given so far plus one; each post adds one to the change counter. Normally a post
// commits at once (the record becomes Unchanged with the values as its committed ones; an
// edited record's prior state becomes the state it had when the edit began). After a load
// whose change list was not empty the table keeps changes instead: posted records stay
// Inserted or Modified with their committed and current values, and the change list holds
// one entry per changed record, whose ChangeNumber is the counter's value after the post.
class LoginStore {
public:
    LoginStore();

    // Closes the table, discards its contents and reads the file. The file is read under a
    // shared lock, so that a concurrent save cannot replace it meanwhile. Fails with
    // "Cannot open file "<full path>". <system reason>" or a document error.
    void load(const QString& path);
    // The same from bytes already read.
    void readDocument(const QByteArray& bytes);

    // Opens the table when it is not open yet, with whatever definition and records it holds.
    void open();
    bool isOpen() const { return m_open; }

    QString company() const { return text(m_companyColumn); }
    QString username() const { return text(m_usernameColumn); }

    void fieldEdited(LoginField field, const QString& text);
    // Save step 1: posts the record being added or edited when a field was changed, else
    // drops the insert or edit. Does nothing while the table is closed.
    void prepareSave();

    // prepareSave(), then writes the file anew. The bytes go to a temporary file in the same
    // folder that then replaces the target, so a failed write (a full disk, a crash) leaves
    // the previous file as it was. An existing target is held under an exclusive lock while
    // it is replaced, and a read-only target is refused. Fails with
    // "Cannot create file "<full path>". <system reason>", also when the write itself fails.
    void save(const QString& path);
    // The file's bytes for the store as it stands, without posting anything.
    QByteArray writeDocument() const;

private:
    enum class Editing { None, Insert, Edit };

    void reset();
    QString text(int column) const;
    int firstShownRow() const;
    void beginEdit();
    void post();
    void registerChange(const StoreRecord& record);
    qint64 nextRowId() const;

    StoreDocument m_document;
    bool m_open = false;
    int m_companyColumn = 0;
    int m_usernameColumn = 1;
    bool m_keepChanges = false;
    qint64 m_highestRowId = -1; // -1: no id read or given yet
    Editing m_editing = Editing::None;
    int m_editRow = -1;
    StoreValues m_pending;
    bool m_changed = false;
};
