#pragma once
// Writes rows as one ADO persisted recordset in XML: the root "xml" with the namespaces s (schema), dt
// (data types), rs (rowset) and z (#RowsetSchema), the schema "s:Schema" describing each column of the
// row, then the rows as "z:row" elements inside one "rs:data". A NULL value is a missing attribute;
// date-times are written "yyyy-mm-ddThh:mm:ss", binary values as hex digits. Text is written as UTF-8 with
// the characters XML cannot carry (control characters, broken UTF-8) replaced. Column types come from
// the columns' declared types: INTEGER, DATETIME, VARCHAR(n), CHAR(n), BLOB, anything else as long text.
// The file is written under a hidden temporary name beside it (created exclusively, never through a link)
// and takes its place only when Finish() succeeds; until then an existing file of that name is untouched.
// Temporary files of XML files that killed writers left in that folder (only this user's, only those no
// writer holds) are removed when a file is begun there.
// It holds the records' personal data: it is readable by its owner only (0600), whatever the mask.
// Nothing throws; every call reports failure by its result, after which only Abandon() is of use.
#include <memory>
#include <string>

#include "records/SqlTable.h"

class RecordsetXmlWriter {
public:
    RecordsetXmlWriter();
    ~RecordsetXmlWriter();  // abandons an unfinished file
    RecordsetXmlWriter(const RecordsetXmlWriter&) = delete;
    RecordsetXmlWriter& operator=(const RecordsetXmlWriter&) = delete;

    // Starts the file that is to replace path and writes the header and the schema of shape's columns
    // (the rows of shape are not written). `baseTable` names the table the columns come from; a column
    // named "ID" with an INTEGER type is its counter key.
    bool Begin(const std::string& path, const SqlTable& shape, const std::string& baseTable);
    // Appends the rows of a table with the same columns as the shape.
    bool WriteRows(const SqlTable& rows);
    // Closes the data element and the document, and puts the file in path's place; true only when every
    // write succeeded.
    bool Finish();
    // Drops the unfinished file; path stays as it was.
    void Abandon();

    // What failed last: CreateFailed (the temporary file could not be made beside path), WriteFailed or
    // ReplaceFailed (the finished file could not take path's place), with the errno in Errno().
    enum class Failure { None, CreateFailed, WriteFailed, ReplaceFailed };
    Failure LastFailure() const;
    int Errno() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
