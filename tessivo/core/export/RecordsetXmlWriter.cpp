/*
 * Streams a recordset into an XML file through libxml's text writer. Begin maps each column's
 * declared type to a Column and opens a ReplacingFile. It wraps that file in an output buffer
 * whose callbacks write to the file's descriptor, then writes the header, the schema and the
 * opening rs:data tag. WriteRows appends one z:row per row; Finish closes the open elements,
 * flushes, frees the writer and commits the file, while Abandon frees the writer and drops the
 * file. Impl holds the shared state: a sticky ok flag that turns every write after the first
 * failure into a no-op, and the first failure with its errno.
 */
#include "export/RecordsetXmlWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <libxml/xmlerror.h>
#include <libxml/xmlwriter.h>

#include <cerrno>
#include <vector>

#include "FileWrites.h"
#include "IniEngine.h"
#include "TextCodec.h"

namespace {

// LongText is the default, the kind of every declared type that Describe does not recognise.
enum class Kind { Int, DateTime, String, FixedString, Binary, LongText };

// key is set only for an Int column named ID in any ASCII case; it drops rs:nullable and adds the
// key and autoincrement attributes in the schema.
struct Column {
    std::string name;
    Kind kind = Kind::LongText;
    int width = 0;  // characters of a VARCHAR/CHAR column
    bool key = false;
};

// Reads the digits between the first '(' and the first ')'. Empty or missing parentheses, any
// non-digit, or a value above one million gives 0, so "VARCHAR(50)" gives 50 but "DECIMAL(10,2)"
// gives 0 because of the comma.
int WidthOf(const std::string& decl) {
    const auto open = decl.find('('), close = decl.find(')');
    if (open == std::string::npos || close == std::string::npos || close <= open + 1) return 0;
    int n = 0;
    for (size_t i = open + 1; i < close; ++i) {
        if (decl[i] < '0' || decl[i] > '9') return 0;
        n = n * 10 + (decl[i] - '0');
        if (n > 1'000'000) return 0;
    }
    return n;
}

// The tests run in order on the upper-cased declared type and the first match wins. "varchar(40)"
// becomes String of width 40, "NCHAR(2)" becomes FixedString of width 2, and "VARCHAR" or
// "VARCHAR(0)" has no usable width and stays LongText.
Column Describe(const std::string& name, const std::string& declType) {
    Column c;
    c.name = name;
    const std::string d = platform::AsciiUpper(declType);
    if (d.find("INT") != std::string::npos) {
        c.kind = Kind::Int;
        c.key = platform::AsciiUpper(name) == "ID";
    } else if (d.find("DATE") != std::string::npos || d.find("TIME") != std::string::npos) {
        c.kind = Kind::DateTime;
    } else if (d.find("BLOB") != std::string::npos || d.find("BINARY") != std::string::npos) {
        c.kind = Kind::Binary;
    } else if ((d.rfind("VARCHAR", 0) == 0 || d.rfind("NVARCHAR", 0) == 0) && WidthOf(d) > 0) {
        c.kind = Kind::String;
        c.width = WidthOf(d);
    } else if ((d.rfind("CHAR", 0) == 0 || d.rfind("NCHAR", 0) == 0) && WidthOf(d) > 0) {
        c.kind = Kind::FixedString;
        c.width = WidthOf(d);
    }
    return c;
}

// Two lowercase digits per byte, high nibble first: byte 0xA5 becomes "a5", and empty input gives
// an empty string.
std::string Hex(const std::string& bytes) {
    static const char* kDigits = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

// "yyyy-MM-dd" or "yyyy-MM-dd HH:mm:ss" as "yyyy-MM-ddTHH:mm:ss"; other text is passed on.
std::string IsoDateTime(const std::string& text) {
    // Only the separator positions are checked, not the digits. A 10-character text gains
    // "T00:00:00", and a 19-character one has its space at index 10 replaced by 'T'.
    if (text.size() == 10 && text[4] == '-' && text[7] == '-') return text + "T00:00:00";
    if (text.size() == 19 && text[4] == '-' && text[7] == '-' && text[10] == ' ')
        return text.substr(0, 10) + "T" + text.substr(11);
    return text;
}

// Called only for non-null values. Hex output needs no XML escaping, so only the text kinds go
// through XmlText; a binary column holding a non-blob value is written as the hex of its text.
std::string ValueText(const Column& c, const SqlValue& v) {
    switch (c.kind) {
        case Kind::Binary:
            return Hex(v.type == SqlValue::Type::Blob ? v.bytes : v.AsText());
        case Kind::DateTime:
            return platform::XmlText(IsoDateTime(v.AsText()));
        default:
            return platform::XmlText(v.AsText());
    }
}

// xmlChar is unsigned char, so this is only a pointer cast. The string overload's pointer stays
// valid only while the string lives, which covers the temporaries passed to Attr for the whole
// call.
const xmlChar* X(const char* s) {
    return reinterpret_cast<const xmlChar*>(s);
}
const xmlChar* X(const std::string& s) {
    return X(s.c_str());
}

// An export that was killed left its temporary file beside its output for ever: the next export to that
// folder removes the temporaries of XML files nobody writes any more.
void RemoveKilledExportsTemporaries(const std::string& path) {
    const auto slash = path.rfind('/');
    // "out.xml" gives ".", "/out.xml" gives "/", and "a/b.xml" gives "a".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    platform::RemoveLeftoverTemporaries(folder, [](std::string_view name) {
        // Needs at least one character before the suffix, compared without regard to ASCII case:
        // "x.XML" matches, and ".xml" alone does not.
        return name.size() > 4 && platform::IniNameEquals(name.substr(name.size() - 4), ".xml");
    });
}

}  // namespace

// While it lives, the XML library tells this thread's errors to nobody: for a write that failed it would
// print its own line ("I/O error : write error") on the standard error, while the output callback below
// already keeps the cause for the caller to report. The thread's earlier handler comes back afterwards.
class QuietXmlErrors {
public:
    QuietXmlErrors() : handler_(xmlStructuredError), context_(xmlStructuredErrorContext) {
        xmlSetStructuredErrorFunc(nullptr, &Ignore);
    }
    ~QuietXmlErrors() { xmlSetStructuredErrorFunc(context_, handler_); }
    QuietXmlErrors(const QuietXmlErrors&) = delete;
    QuietXmlErrors& operator=(const QuietXmlErrors&) = delete;

private:
    static void Ignore(void*, xmlErrorPtr) {}
    xmlStructuredErrorFunc handler_;
    void* context_;
};

// The writer owns the output buffer, and the buffer's callbacks receive this Impl as their
// context. The Impl therefore has to outlive the writer, which holds because Close runs before the
// file or the Impl go.
struct RecordsetXmlWriter::Impl {
    xmlTextWriterPtr writer = nullptr;
    std::unique_ptr<platform::ReplacingFile> file;
    Failure failure = Failure::None;
    int error = 0;
    std::vector<Column> columns;
    bool ok = false;

    bool Attr(const char* name, const std::string& value) {
        // Assigning into ok makes a failure sticky: once any call fails, every later Attr, Start
        // or End does nothing and returns false, so a long run of calls can be tested once at the
        // end.
        return ok = ok && xmlTextWriterWriteAttribute(writer, X(name), X(value)) >= 0;
    }
    bool Start(const char* name) { return ok = ok && xmlTextWriterStartElement(writer, X(name)) >= 0; }
    bool End() { return ok = ok && xmlTextWriterEndElement(writer) >= 0; }

    void Close() {
        // The final flush can fail inside WriteFile and record the failure in failure even though
        // nothing is returned here; Finish checks failure after calling Close.
        if (writer) xmlFreeTextWriter(writer);  // flushes through WriteFile
        writer = nullptr;
    }
    void Fail(Failure what, int errnum) {
        // The first cause wins. A WriteFile ENOSPC is kept when Finish later reports EIO, so
        // Errno() still gives ENOSPC.
        if (failure != Failure::None) return;
        failure = what;
        error = errnum;
    }

    // Output callback of the writer: errors are remembered here, since the writer drops those of its
    // final flush.
    static int WriteFile(void* ctx, const char* buf, int len) {
        auto* self = static_cast<Impl*>(ctx);
        int done = 0;
        // Loops until all len bytes are written, retrying after EINTR. A write that returns 0 is
        // recorded as ENOSPC, and returning -1 makes libxml treat the write as failed.
        while (done < len) {
            const ssize_t n = ::write(self->file->Fd(), buf + done, static_cast<size_t>(len - done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                self->Fail(Failure::WriteFailed, n < 0 ? errno : ENOSPC);
                return -1;
            }
            done += static_cast<int>(n);
        }
        return len;
    }
    // The file itself is closed by ReplacingFile (on Commit, or when it goes).
    static int CloseFile(void*) { return 0; }
};

RecordsetXmlWriter::RecordsetXmlWriter() : impl_(std::make_unique<Impl>()) {}

// An unfinished file is dropped, so a writer destroyed without Finish leaves the path as it was.
RecordsetXmlWriter::~RecordsetXmlWriter() {
    Abandon();
}

RecordsetXmlWriter::Failure RecordsetXmlWriter::LastFailure() const {
    return impl_->failure;
}

int RecordsetXmlWriter::Errno() const {
    return impl_->error;
}

bool RecordsetXmlWriter::Begin(const std::string& path, const SqlTable& shape, const std::string& baseTable) {
    const QuietXmlErrors quiet;
    // Drops any earlier unfinished file, so calling Begin again starts over.
    Abandon();
    impl_->columns.clear();
    // A column with no declared type gets an empty string and so is described as LongText.
    for (size_t i = 0; i < shape.columns.size(); ++i)
        impl_->columns.push_back(
            Describe(shape.columns[i], i < shape.declTypes.size() ? shape.declTypes[i] : std::string()));
    Impl& w = *impl_;
    w.failure = Failure::None;
    w.error = 0;
    // Runs before the new temporary exists, so this export's own file is never among those
    // removed.
    RemoveKilledExportsTemporaries(path);
    w.file = std::make_unique<platform::ReplacingFile>(path, platform::FileAccess::OwnerOnly);
    if (!w.file->Valid()) {
        w.Fail(Failure::CreateFailed, w.file->Error());
        w.file.reset();
        return false;
    }
    xmlOutputBufferPtr out = xmlOutputBufferCreateIO(&Impl::WriteFile, &Impl::CloseFile, &w, nullptr);
    if (!out) {
        w.Fail(Failure::WriteFailed, ENOMEM);
        w.file.reset();
        return false;
    }
    // If xmlNewTextWriter fails, out is still ours to close; once it succeeds, the writer frees
    // out.
    w.writer = xmlNewTextWriter(out);  // owns out from here on
    if (!w.writer) {
        xmlOutputBufferClose(out);
        w.Fail(Failure::WriteFailed, ENOMEM);
        w.file.reset();
        return false;
    }
    w.ok = true;
    xmlTextWriterSetIndent(w.writer, 1);
    xmlTextWriterSetIndentString(w.writer, X("\t"));
    // StartDocument's result seeds ok, and every Start/Attr/End after it is skipped once anything
    // has failed.
    w.ok = xmlTextWriterStartDocument(w.writer, "1.0", "UTF-8", nullptr) >= 0;
    w.Start("xml");
    w.Attr("xmlns:s", "uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882");
    w.Attr("xmlns:dt", "uuid:C2F41010-65B3-11d1-A29F-00AA00C14882");
    w.Attr("xmlns:rs", "urn:schemas-microsoft-com:rowset");
    w.Attr("xmlns:z", "#RowsetSchema");
    w.Start("s:Schema");
    w.Attr("id", "RowsetSchema");
    w.Start("s:ElementType");
    w.Attr("name", "row");
    w.Attr("content", "eltOnly");
    w.Attr("rs:updatable", "true");
    for (size_t i = 0; i < w.columns.size(); ++i) {
        const Column& c = w.columns[i];
        w.Start("s:AttributeType");
        w.Attr("name", platform::XmlText(c.name));
        // rs:number counts from 1: the third column gets "3".
        w.Attr("rs:number", std::to_string(i + 1));
        if (!c.key) w.Attr("rs:nullable", "true");
        w.Attr("rs:maydefer", "true");
        w.Attr("rs:writeunknown", "true");
        w.Attr("rs:basetable", platform::XmlText(baseTable));
        w.Attr("rs:basecolumn", platform::XmlText(c.name));
        if (c.key) {
            w.Attr("rs:keycolumn", "true");
            w.Attr("rs:autoincrement", "true");
        }
        w.Start("s:datatype");
        switch (c.kind) {
            case Kind::Int:
                w.Attr("dt:type", "int");
                w.Attr("dt:maxLength", "4");
                w.Attr("rs:precision", "10");
                w.Attr("rs:fixedlength", "true");
                break;
            case Kind::DateTime:
                w.Attr("dt:type", "dateTime");
                w.Attr("rs:dbtype", "variantdate");
                w.Attr("dt:maxLength", "16");
                w.Attr("rs:scale", "0");
                w.Attr("rs:precision", "0");
                w.Attr("rs:fixedlength", "true");
                break;
            case Kind::String:
            case Kind::FixedString:
                w.Attr("dt:type", "string");
                w.Attr("dt:maxLength", std::to_string(c.width));
                if (c.kind == Kind::FixedString) w.Attr("rs:fixedlength", "true");
                break;
            case Kind::Binary:
                w.Attr("dt:type", "bin.hex");
                w.Attr("dt:maxLength", "1073741823");
                w.Attr("rs:long", "true");
                break;
            case Kind::LongText:
                w.Attr("dt:type", "string");
                w.Attr("dt:maxLength", "536870910");
                w.Attr("rs:long", "true");
                break;
        }
        w.Attr("rs:maybenull", c.key ? "false" : "true");
        w.End();  // s:datatype
        w.End();  // s:AttributeType
    }
    w.Start("s:extends");
    w.Attr("type", "rs:rowbase");
    w.End();
    w.End();  // s:ElementType
    w.End();  // s:Schema
    // rs:data is left open for WriteRows, and Finish closes it. A false result caused only by a
    // libxml call leaves failure at None until Finish records WriteFailed.
    w.Start("rs:data");
    return w.ok;
}

bool RecordsetXmlWriter::WriteRows(const SqlTable& rows) {
    const QuietXmlErrors quiet;
    Impl& w = *impl_;
    // Refuses to write when Begin did not succeed, after Finish, or after any earlier failure.
    if (!w.writer || !w.ok) return false;
    for (const auto& row : rows.rows) {
        w.Start("z:row");
        // Values beyond the described columns are ignored, and columns missing from a short row
        // are simply not written.
        for (size_t i = 0; i < row.size() && i < w.columns.size(); ++i) {
            if (row[i].IsNull()) continue;
            w.Attr(platform::XmlText(w.columns[i].name).c_str(), ValueText(w.columns[i], row[i]));
        }
        w.End();
    }
    return w.ok;
}

bool RecordsetXmlWriter::Finish() {
    const QuietXmlErrors quiet;
    Impl& w = *impl_;
    // With no writer (never begun, failed to begin, or already finished) there is nothing to
    // finish.
    if (!w.writer) return false;
    w.End();  // rs:data
    w.End();  // xml
    w.ok = w.ok && xmlTextWriterEndDocument(w.writer) >= 0;
    w.ok = w.ok && xmlTextWriterFlush(w.writer) >= 0;
    // Freeing the writer flushes the last buffered bytes through WriteFile, which may record a
    // failure even when ok is still true.
    w.Close();
    if (!w.ok || w.failure != Failure::None) {
        // EIO is kept only when no earlier cause was recorded.
        w.Fail(Failure::WriteFailed, EIO);
        w.file.reset();
        return false;
    }
    const bool committed = w.file->Commit();
    if (!committed) w.Fail(Failure::ReplaceFailed, w.file->Error());
    // The file is dropped after Commit, so a later Abandon or the destructor leaves the committed
    // path alone.
    w.file.reset();
    return committed;
}

void RecordsetXmlWriter::Abandon() {
    const QuietXmlErrors quiet;
    Impl& w = *impl_;
    // The writer must go first: its final flush writes through the file's descriptor, which is
    // gone once the file is reset.
    w.Close();
    w.file.reset();  // removes the temporary file
}
