#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>
#include <utility>
#include <variant>
#include <vector>

// The remembered sign-in table store as its JSON document carries it: the manager's keys,
// the one table with its definition and records, and the change journal. Member
// initialisers are the keys' defaults, which the writer leaves out and the reader assumes
// for a missing or null key.

enum class RowState { Detached, Unchanged, Inserted, Modified, Deleted };

// The values of one record version, by column position, ascending; a column without a value
// (null) has no entry. Kept sparse so that a wide definition costs nothing per record.
using StoreValues = std::vector<std::pair<int, QString>>;

const QString* findValue(const StoreValues& values, int column);
void setValue(StoreValues& values, int column, const QString& text);

struct StoreColumn {
    QString name = QStringLiteral("Column");
    QString sourceName;
    qint64 sourceId = 0;
    QString dataType; // empty: no type given
    qint64 precision = 0;
    qint64 scale = 0;
    qint64 size = 0;
    bool searchable = false;
    bool allowNull = false;
    bool fixedLen = false;
    bool blobData = false;
    bool readOnly = false;
    bool autoInc = false;
    bool rowId = false;
    bool defaultValue = false;
    bool rowVersion = false;
    bool internal = false;
    bool calculated = false;
    bool volatileValue = false;
    bool unnamed = false;
    bool virtualValue = false;
    bool base = false;
    bool expr = false;
    bool autoIncrement = false; // defaults to autoInc
    qint64 autoIncrementSeed = 1;
    qint64 autoIncrementStep = 1;
    QString caption; // written only when it differs from the name
    QString expression;
    bool oAllowNull = false;
    bool oUnique = false;
    bool oReadOnly = false;
    bool oInUpdate = false;
    bool oInWhere = false;
    bool oInKey = false;
    bool oAfterInsChanged = false;
    bool oAfterUpdChanged = false;
    QString originTabName;
    QString originColName;
    QString sourceDataType; // written only when set and different from dataType
    qint64 sourcePrecision = 0;
    qint64 sourceScale = 0;
    qint64 sourceSize = 0;
    QString sourceDataTypeName;
    QString sourceDirectory;
    QString sourceGenerator;
};

struct StoreRecord {
    std::optional<qint64> rowId;
    RowState state = RowState::Unchanged;
    RowState priorState = RowState::Detached;
    std::optional<StoreValues> original; // committed values
    std::optional<StoreValues> current;  // changed values of an Inserted or Modified record
    std::optional<StoreValues> proposed; // values of a record still being edited
};

struct StoreChange {
    qint64 tabId = -1; // written only in the manager's journal
    qint64 rowId = -1;
    qint64 changeNumber = -1;
};

struct StoreJournal {
    qint64 savePoint = 0; // the change counter
    std::vector<StoreChange> changes;
};

struct StoreTable {
    QString name = QStringLiteral("Table");
    QString sourceName;
    qint64 sourceId = 0;
    qint64 tabId = -1;
    bool caseSensitive = true;
    bool enforceConstraints = true;
    qint64 locale = 1024;
    qint64 minimumCapacity = 0;
    bool nested = false;
    bool round2Scale = false;
    bool checkPrecision = false;
    bool strsTrim2Len = false;
    bool checkNotNull = true;
    bool checkReadOnly = true;
    qint64 inlineDataSize = 1000;
    std::vector<StoreColumn> columns;
    std::vector<StoreRecord> rows;
};

struct StoreManager {
    QString name = QStringLiteral("Manager");
    bool caseSensitive = true;
    bool enforceConstraints = true;
    qint64 locale = 1024;
    bool updatesRegistry = false; // the journal sits in the manager when true, in the table when false
    bool round2Scale = false;
    bool checkPrecision = false;
    bool strsTrim2Len = false;
    bool checkNotNull = true;
    bool checkReadOnly = true;
};

struct StoreDocument {
    StoreManager manager;
    StoreTable table;
    StoreJournal journal;
};

// The definition dsLogin has when no file was loaded: company and username, 200-character
// texts, no record, the journal at the store level.
StoreDocument builtInLoginDocument();

// How the scalar keys of an object are named, ordered and stored, shared by the reader and
// the writer so that both follow one order.
enum class KeyRule {
    Plain,             // left out when equal to the default
    DefaultsToAutoInc, // "AutoIncrement": defaults to the "AutoInc" flag
    OmitWhenName,      // "Caption": also left out when equal to the name
    OmitWhenDataType,  // "SourceDataType": also left out when equal to the type
};

template <class T>
struct ScalarKey {
    const char* name;
    std::variant<bool T::*, qint64 T::*, QString T::*> member;
    KeyRule rule = KeyRule::Plain;
};

inline constexpr ScalarKey<StoreManager> kManagerKeys[] = {
    {"Name", &StoreManager::name},
    {"CaseSensitive", &StoreManager::caseSensitive},
    {"EnforceConstraints", &StoreManager::enforceConstraints},
    {"Locale", &StoreManager::locale},
    {"UpdatesRegistry", &StoreManager::updatesRegistry},
    {"Round2Scale", &StoreManager::round2Scale},
    {"CheckPrecision", &StoreManager::checkPrecision},
    {"StrsTrim2Len", &StoreManager::strsTrim2Len},
    {"CheckNotNull", &StoreManager::checkNotNull},
    {"CheckReadOnly", &StoreManager::checkReadOnly},
};

inline constexpr ScalarKey<StoreTable> kTableKeys[] = {
    {"Name", &StoreTable::name},
    {"SourceName", &StoreTable::sourceName},
    {"SourceID", &StoreTable::sourceId},
    {"TabID", &StoreTable::tabId},
    {"CaseSensitive", &StoreTable::caseSensitive},
    {"EnforceConstraints", &StoreTable::enforceConstraints},
    {"Locale", &StoreTable::locale},
    {"MinimumCapacity", &StoreTable::minimumCapacity},
    {"Nested", &StoreTable::nested},
    {"Round2Scale", &StoreTable::round2Scale},
    {"CheckPrecision", &StoreTable::checkPrecision},
    {"StrsTrim2Len", &StoreTable::strsTrim2Len},
    {"CheckNotNull", &StoreTable::checkNotNull},
    {"CheckReadOnly", &StoreTable::checkReadOnly},
    {"InlineDataSize", &StoreTable::inlineDataSize},
};

inline constexpr ScalarKey<StoreColumn> kColumnKeys[] = {
    {"Name", &StoreColumn::name},
    {"SourceName", &StoreColumn::sourceName},
    {"SourceID", &StoreColumn::sourceId},
    {"DataType", &StoreColumn::dataType},
    {"Precision", &StoreColumn::precision},
    {"Scale", &StoreColumn::scale},
    {"Size", &StoreColumn::size},
    {"Searchable", &StoreColumn::searchable},
    {"AllowNull", &StoreColumn::allowNull},
    {"FixedLen", &StoreColumn::fixedLen},
    {"BlobData", &StoreColumn::blobData},
    {"ReadOnly", &StoreColumn::readOnly},
    {"AutoInc", &StoreColumn::autoInc},
    {"ROWID", &StoreColumn::rowId},
    {"Default", &StoreColumn::defaultValue},
    {"RowVersion", &StoreColumn::rowVersion},
    {"Internal", &StoreColumn::internal},
    {"Calculated", &StoreColumn::calculated},
    {"Volatile", &StoreColumn::volatileValue},
    {"Unnamed", &StoreColumn::unnamed},
    {"Virtual", &StoreColumn::virtualValue},
    {"Base", &StoreColumn::base},
    {"Expr", &StoreColumn::expr},
    {"AutoIncrement", &StoreColumn::autoIncrement, KeyRule::DefaultsToAutoInc},
    {"AutoIncrementSeed", &StoreColumn::autoIncrementSeed},
    {"AutoIncrementStep", &StoreColumn::autoIncrementStep},
    {"Caption", &StoreColumn::caption, KeyRule::OmitWhenName},
    {"Expression", &StoreColumn::expression},
    {"OAllowNull", &StoreColumn::oAllowNull},
    {"OUnique", &StoreColumn::oUnique},
    {"OReadOnly", &StoreColumn::oReadOnly},
    {"OInUpdate", &StoreColumn::oInUpdate},
    {"OInWhere", &StoreColumn::oInWhere},
    {"OInKey", &StoreColumn::oInKey},
    {"OAfterInsChanged", &StoreColumn::oAfterInsChanged},
    {"OAfterUpdChanged", &StoreColumn::oAfterUpdChanged},
    {"OriginTabName", &StoreColumn::originTabName},
    {"OriginColName", &StoreColumn::originColName},
    {"SourceDataType", &StoreColumn::sourceDataType, KeyRule::OmitWhenDataType},
    {"SourcePrecision", &StoreColumn::sourcePrecision},
    {"SourceScale", &StoreColumn::sourceScale},
    {"SourceSize", &StoreColumn::sourceSize},
    {"SourceDataTypeName", &StoreColumn::sourceDataTypeName},
    {"SourceDirectory", &StoreColumn::sourceDirectory},
    {"SourceGenerator", &StoreColumn::sourceGenerator},
};

// State names as the document spells them; rowStateFromName compares without regard to case.
const char* rowStateName(RowState state);
std::optional<RowState> rowStateFromName(const QString& name);
