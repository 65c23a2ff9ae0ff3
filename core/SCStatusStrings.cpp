#include "core/SCStatusStrings.h"

#include "io/SCFileSpec.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <string>
#include <utility>

namespace {

// Kind tags of the recorded values.
enum RecordKind : uint32_t {
    kRecordStatus = 2,
    kRecordUInt32 = 3,
    kRecordInt32 = 4,
    kRecordDouble = 5,
    kRecordString = 6,
    kRecordFileSpec = 7,
};

struct Record {
    explicit Record(uint32_t k) : kind(k) {}
    virtual ~Record() = default;
    uint32_t kind;
};

struct RecordStatus : Record {
    explicit RecordStatus(SCStatus s) : Record(kRecordStatus), status(s) {}
    SCStatus status;
};

// Kinds 3 to 5 are read by the pops; nothing records them, so their placeholders print "?".
struct RecordUInt32 : Record {
    explicit RecordUInt32(uint32_t v) : Record(kRecordUInt32), value(v) {}
    uint32_t value;
};
struct RecordInt32 : Record {
    explicit RecordInt32(int32_t v) : Record(kRecordInt32), value(v) {}
    int32_t value;
};
struct RecordDouble : Record {
    explicit RecordDouble(double v) : Record(kRecordDouble), value(v) {}
    double value;
};

struct RecordString : Record {
    explicit RecordString(const char* text) : Record(kRecordString), hasText(text != nullptr) {
        if (text != nullptr) {
            value = text;
        }
    }
    bool hasText;
    std::string value;
};

// Holds its own copy of the caller's specification (the stored path only).
struct RecordFileSpec : Record {
    explicit RecordFileSpec(const SCFileSpec& s) : Record(kRecordFileSpec), spec(s) {}
    SCFileSpec spec;
};

using RecordList = std::deque<std::unique_ptr<Record>>;

// The three record sets; a null pointer is an absent list.
struct StatusData {
    std::unique_ptr<RecordList> committed;
    std::unique_ptr<RecordList> pending;
    std::unique_ptr<RecordList> consumed;

    void beginPendingList() {
        committed.reset();
        pending = std::make_unique<RecordList>();
    }
    void pushRecord(std::unique_ptr<Record> record) {
        if (pending) {
            pending->push_back(std::move(record));
        }
    }
    void commit() {
        if (pending) {
            committed = std::move(pending);
        }
    }
    // Removes the front consumed record; null when there is none.
    std::unique_ptr<Record> popRecord() {
        if (!consumed || consumed->empty()) {
            return nullptr;
        }
        std::unique_ptr<Record> front = std::move(consumed->front());
        consumed->pop_front();
        return front;
    }
};

StatusData* g_statusData = nullptr;

// Runs a recording step, turning allocation failure into the status exception.
template <typename F>
void recording(F&& step) {
    if (g_statusData == nullptr) {
        return;
    }
    try {
        step(*g_statusData);
    } catch (const std::bad_alloc&) {
        throw SCUtilException(SC_STATUS_NO_MEMORY);
    }
}

// Pops the front consumed record when it has the kind; 3070 without status data, 3071 when
// the record is of another kind or missing.
SCStatus popOfKind(uint32_t kind, std::unique_ptr<Record>& out) {
    if (g_statusData == nullptr) {
        return SC_STATUS_STATUSDATA_INIT;
    }
    std::unique_ptr<Record> record = g_statusData->popRecord();
    if (!record || record->kind != kind) {
        return SC_STATUS_STATUSDATA_TYPE;
    }
    out = std::move(record);
    return SC_STATUS_SUCCESS;
}

// Copies at most size - 1 bytes of text into buf, NUL-terminated. A cut never splits a UTF-8
// sequence: paths are UTF-8 and a message must stay valid text. Returns the length of the whole
// text, as snprintf does, so a result of size or more tells the text was cut.
size_t copyBounded(char* buf, size_t size, const char* text, size_t length) {
    if (size == 0) {
        return length;
    }
    size_t n = length;
    if (n > size - 1) {
        n = size - 1;
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) {
            --n;
        }
    }
    std::memcpy(buf, text, n);
    buf[n] = '\0';
    return length;
}

size_t printQuestionMark(char* buf, size_t size) { return copyBounded(buf, size, "?", 1); }

// snprintf into buf; returns the length of the whole text.
template <typename T>
size_t printNumber(char* buf, size_t size, const char* format, T value) {
    int n = std::snprintf(buf, size, format, value);
    if (n < 0) {
        if (size > 0) {
            buf[0] = '\0';
        }
        return 0;
    }
    return static_cast<size_t>(n);
}

// Template and result buffers of getLastStatusString.
char g_templateBuffer[SC_STATUS_TEXT_BUFFER_SIZE];
char g_resultBuffer[SC_STATUS_TEXT_BUFFER_SIZE];

}  // namespace

SCStatus initializeStatusStrings() {
    if (g_statusData != nullptr) {
        return SC_STATUS_STATUSDATA_INIT;
    }
    g_statusData = new (std::nothrow) StatusData();
    return g_statusData != nullptr ? SC_STATUS_SUCCESS : SC_STATUS_NO_MEMORY;
}

SCStatus terminateStatusStrings() {
    if (g_statusData == nullptr) {
        return SC_STATUS_STATUSDATA_INIT;
    }
    delete g_statusData;
    g_statusData = nullptr;
    return SC_STATUS_SUCCESS;
}

bool isStatusDataInitialized() { return g_statusData != nullptr; }

void beginStatusData(SCStatus status) {
    recording([status](StatusData& data) {
        data.beginPendingList();
        data.pushRecord(std::make_unique<RecordStatus>(status));
    });
}

void pushStatusDataString(const char* text) {
    recording([text](StatusData& data) { data.pushRecord(std::make_unique<RecordString>(text)); });
}

void pushStatusDataFileSpec(const SCFileSpec& spec) {
    recording([&spec](StatusData& data) {
        auto record = std::make_unique<RecordFileSpec>(spec);
        // The copy constructor cannot throw and leaves the copy empty when memory is short.
        if (spec.getPath() != nullptr && record->spec.getPath() == nullptr) {
            throw std::bad_alloc();
        }
        data.pushRecord(std::move(record));
    });
}

void commitStatusData() {
    recording([](StatusData& data) { data.commit(); });
}

// Pops the front consumed record as a value record of type R.
template <class R, class T>
SCStatus popValue(uint32_t kind, T& out) {
    std::unique_ptr<Record> record;
    const SCStatus status = popOfKind(kind, record);
    if (status == SC_STATUS_SUCCESS) {
        out = static_cast<R&>(*record).value;
    }
    return status;
}

SCStatus popStatusDataStatus(uint32_t& out) {
    if (g_statusData == nullptr || !g_statusData->committed) {
        return SC_STATUS_STATUSDATA_INIT;
    }
    g_statusData->consumed = std::move(g_statusData->committed);
    std::unique_ptr<Record> record;
    SCStatus status = popOfKind(kRecordStatus, record);
    if (status == SC_STATUS_SUCCESS) {
        out = static_cast<RecordStatus&>(*record).status;
    }
    return status;
}

SCStatus popStatusDataUInt32(uint32_t& out) { return popValue<RecordUInt32>(kRecordUInt32, out); }

SCStatus popStatusDataInt32(int32_t& out) { return popValue<RecordInt32>(kRecordInt32, out); }

SCStatus popStatusDataDouble(double& out) { return popValue<RecordDouble>(kRecordDouble, out); }

SCStatus popStatusDataString(char*& out) {
    std::unique_ptr<Record> record;
    SCStatus status = popOfKind(kRecordString, record);
    if (status != SC_STATUS_SUCCESS) {
        return status;
    }
    const RecordString& string = static_cast<RecordString&>(*record);
    if (!string.hasText) {
        out = nullptr;
        return SC_STATUS_SUCCESS;
    }
    char* copy = new (std::nothrow) char[string.value.size() + 1];
    if (copy == nullptr) {
        return SC_STATUS_NO_MEMORY;
    }
    std::memcpy(copy, string.value.c_str(), string.value.size() + 1);
    out = copy;
    return SC_STATUS_SUCCESS;
}

SCStatus popStatusDataFileSpec(SCFileSpec& out) {
    std::unique_ptr<Record> record;
    SCStatus status = popOfKind(kRecordFileSpec, record);
    if (status == SC_STATUS_SUCCESS) {
        out = static_cast<RecordFileSpec&>(*record).spec;
    }
    return status;
}

SCStatus resetStatusDataConsumed() {
    if (g_statusData == nullptr) {
        return SC_STATUS_STATUSDATA_INIT;
    }
    g_statusData->consumed.reset();
    return SC_STATUS_SUCCESS;
}

const char* lookupStatusString(SCStatus code) {
    const char* found = nullptr;
    for (int32_t i = 0; i < SCStatusStringTableCount; ++i) {
        if (found == nullptr && static_cast<SCStatus>(SCStatusStringTable[i].code) == code) {
            found = SCStatusStringTable[i].text;
        }
    }
    return found != nullptr ? found : "unknown status";
}

size_t formatStatusInt32(char* buf, size_t size) {
    int32_t value = 0;
    if (popStatusDataInt32(value) != SC_STATUS_SUCCESS) {
        return printQuestionMark(buf, size);
    }
    return printNumber(buf, size, "%d", static_cast<int>(value));
}

size_t formatStatusUInt32(char* buf, size_t size) {
    uint32_t value = 0;
    if (popStatusDataUInt32(value) != SC_STATUS_SUCCESS) {
        return printQuestionMark(buf, size);
    }
    return printNumber(buf, size, "%u", static_cast<unsigned>(value));
}

size_t formatStatusDouble(char* buf, size_t size) {
    double value = 0.0;
    if (popStatusDataDouble(value) != SC_STATUS_SUCCESS) {
        return printQuestionMark(buf, size);
    }
    return printNumber(buf, size, "%f", value);
}

size_t formatStatusString(char* buf, size_t size) {
    char* text = nullptr;
    if (popStatusDataString(text) != SC_STATUS_SUCCESS) {
        return printQuestionMark(buf, size);
    }
    std::unique_ptr<char[]> owned(text);
    return text != nullptr ? copyBounded(buf, size, text, std::strlen(text))
                           : copyBounded(buf, size, "", 0);
}

size_t formatStatusFileSpec(char* buf, size_t size) {
    SCFileSpec spec;
    if (popStatusDataFileSpec(spec) != SC_STATUS_SUCCESS) {
        return printQuestionMark(buf, size);
    }
    // A specification without an ANSI form (empty, or not valid UTF-8) prints as empty text.
    const char* path = spec.getANSIPath();
    return path != nullptr ? copyBounded(buf, size, path, std::strlen(path))
                           : copyBounded(buf, size, "", 0);
}

SCStatus expandStatusString(const char* tmpl, char* out, SCStatus code, size_t outSize) {
    if (out == nullptr || outSize == 0) {
        return SC_STATUS_FAILURE;
    }
    out[0] = '\0';
    size_t length = 0;
    bool afterPercent = false;
    bool statusVerified = false;

    // Once a value or a character no longer fits, nothing more is written, so a cut text is
    // always a prefix of the whole expansion.
    bool full = false;
    auto appendChar = [&](char c) {
        if (!full && length + 1 < outSize) {
            out[length++] = c;
            out[length] = '\0';
        } else {
            full = true;
        }
    };

    for (const char* p = tmpl != nullptr ? tmpl : ""; *p != '\0'; ++p) {
        const char c = *p;
        if (!afterPercent) {
            if (c == '%') {
                afterPercent = true;
            } else {
                appendChar(c);
            }
            continue;
        }
        afterPercent = false;
        size_t (*format)(char*, size_t) = nullptr;
        switch (c) {
            case 'd': format = formatStatusInt32; break;
            case 'u': format = formatStatusUInt32; break;
            case 'f': format = formatStatusDouble; break;
            case 's': format = formatStatusString; break;
            case 'F': format = formatStatusFileSpec; break;
            default: appendChar(c); continue;  // "%%" and any other letter: the letter
        }
        if (!statusVerified) {
            uint32_t recorded = 0;
            SCStatus status = popStatusDataStatus(recorded);
            if (status != SC_STATUS_SUCCESS) {
                return status;
            }
            if (recorded != code) {
                return SC_STATUS_FAILURE;
            }
            statusVerified = true;
        }
        // The formatter pops its value even when the output is full, so the values stay in step.
        char* at = full ? nullptr : out + length;
        const size_t room = full ? 0 : outSize - length;
        if (format(at, room) >= room) {
            full = true;
        }
        if (at != nullptr) {
            length += std::strlen(at);
        }
    }

    if (statusVerified) {
        SCStatus status = resetStatusDataConsumed();
        if (status != SC_STATUS_SUCCESS) {
            return status;
        }
    }
    return SC_STATUS_SUCCESS;
}

const char* getLastStatusString(SCStatus code) {
    std::memset(g_templateBuffer, 0, sizeof g_templateBuffer);
    std::memset(g_resultBuffer, 0, sizeof g_resultBuffer);

    const char* tmpl = lookupStatusString(code);
    copyBounded(g_templateBuffer, sizeof g_templateBuffer, tmpl, std::strlen(tmpl));

    // The suffix is formatted first and its room kept free, so a long text is cut before it.
    char suffix[32];
    printNumber(suffix, sizeof suffix, " [%d]", static_cast<int>(static_cast<int32_t>(code)));
    const size_t suffixLength = std::strlen(suffix);
    const size_t textSize = sizeof g_resultBuffer - suffixLength;

    if (g_statusData != nullptr) {
        SCStatus status = expandStatusString(g_templateBuffer, g_resultBuffer, code, textSize);
        if (status != SC_STATUS_SUCCESS) {
            std::memset(g_resultBuffer, 0, sizeof g_resultBuffer);
            printNumber(g_resultBuffer, textSize, "error retrieving status string (%d)",
                        static_cast<int>(status));
        }
    } else {
        copyBounded(g_resultBuffer, textSize, g_templateBuffer, std::strlen(g_templateBuffer));
    }
    const size_t length = std::strlen(g_resultBuffer);
    std::memcpy(g_resultBuffer + length, suffix, suffixLength + 1);
    return g_resultBuffer;
}
