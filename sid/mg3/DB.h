#pragma once
// The object database behind an MG3 file: a list of keyed objects in file order, each known at
// first only by its key and where its data lie, and read from the stream on first use.
//
// DBObjectType is a key with its on-disk header codec, DBObject an object kept in the
// database, DBObjectProxy stands for one object (first in its stream form, which knows only the
// data's offset and length, then for good in its object form once loaded) and DB the database.
// The MG3 packet database (MG3PacketDB) specialises the key and object factories.

#include <cstdint>
#include <memory>

#include "core/SCUtilException.h"
#include "io/SCIOStreamReader.h"
#include "sid/mg3/MG3List.h"

class SCIProgressDelegate;
class SCIInterruptDelegate;
class DB;
class DBObjectProxy;

// A data length that runs to the end of the stream (all 64 bits set on disk).
constexpr int64_t DB_LENGTH_TO_END = -1;

// The key of a database object and the codec of its on-disk header.
class DBObjectType {
public:
    virtual ~DBObjectType();
    // A copy owned by the caller; null when memory is short.
    virtual DBObjectType* clone() const = 0;
    virtual bool matches(const DBObjectType& other) const = 0;
    // Reads one header at the stream's position; dataLength receives the length of the data
    // that follow it (DB_LENGTH_TO_END: up to the end of the stream).
    [[nodiscard]] virtual SCStatus readHeader(SCIOStreamReader& reader, int64_t& dataLength) = 0;
    // Writes the data length into the length field written by writeHeader and returns to the
    // current position.
    [[nodiscard]] virtual SCStatus patchLength(SCIOStreamReader& writer, int64_t lengthFieldPosition,
                                               int64_t dataLength) = 0;
    // Writes the header with a placeholder length; lengthFieldPosition receives where the length
    // field lies.
    [[nodiscard]] virtual SCStatus writeHeader(SCIOStreamReader& writer, int64_t& lengthFieldPosition) = 0;

protected:
    DBObjectType() = default;
    DBObjectType(const DBObjectType&) = default;
    DBObjectType& operator=(const DBObjectType&) = default;
};

// An object of the database. It owns a copy of its key.
class DBObject {
public:
    virtual ~DBObject();
    // This object's key matches the other's.
    bool typeMatches(const DBObject& other) const;
    // A copy over the same key, owned by the caller; null when memory is short.
    virtual DBObject* clone() const = 0;
    // Reads the object's data from the stream's position; length is the data length of its
    // header (DB_LENGTH_TO_END: up to the end of the stream).
    [[nodiscard]] virtual SCStatus read(SCIOStreamReader& reader, int64_t length) = 0;
    [[nodiscard]] virtual SCStatus write(SCIOStreamReader& writer) = 0;

    const DBObjectType& getObjectType() const { return *m_type; }

protected:
    // Keeps a clone of the key; throws SCUtilException with 8 when it cannot be made.
    explicit DBObject(const DBObjectType& type);
    DBObject(const DBObject& other);
    DBObject& operator=(const DBObject&) = delete;

private:
    std::unique_ptr<DBObjectType> m_type;
};

// The state of a proxy: not loaded yet (stream form) or loaded (object form).
class DBObjectProxyImp {
public:
    explicit DBObjectProxyImp(DBObjectProxy& proxy) : m_proxy(&proxy) {}
    virtual ~DBObjectProxyImp();
    DBObjectProxyImp(const DBObjectProxyImp&) = delete;
    DBObjectProxyImp& operator=(const DBObjectProxyImp&) = delete;

    // The same state for another proxy; null when memory is short.
    virtual DBObjectProxyImp* clone(DBObjectProxy& proxy) const = 0;
    // The object, created and read from the stream when this is the stream form (the object is
    // then owned by the caller), or the loaded object (still owned here).
    [[nodiscard]] virtual SCStatus load(DBObject*& object) = 0;
    virtual DBObject* getLoadedObject() const = 0;
    // Writes the object's data bytes.
    [[nodiscard]] virtual SCStatus writeData(SCIOStreamReader& writer) = 0;

protected:
    DBObjectProxy& getProxy() const { return *m_proxy; }

private:
    DBObjectProxy* m_proxy;
};

// Not loaded: where the data lie in a stream (not owned).
class DBObjectProxyImpStream : public DBObjectProxyImp {
public:
    DBObjectProxyImpStream(DBObjectProxy& proxy, SCIOStreamInf& stream, int64_t dataOffset,
                           int64_t dataLength)
        : DBObjectProxyImp(proxy), m_stream(&stream), m_dataOffset(dataOffset), m_dataLength(dataLength)
    {
    }

    DBObjectProxyImp* clone(DBObjectProxy& proxy) const override;
    // Creates the object for the proxy's key (2010 when the database makes none), reads it from
    // the data offset and restores the stream's position.
    [[nodiscard]] SCStatus load(DBObject*& object) override;
    DBObject* getLoadedObject() const override { return nullptr; }
    // Copies the stored bytes without loading the object, leaving the stream as it found it.
    [[nodiscard]] SCStatus writeData(SCIOStreamReader& writer) override;

    int64_t getDataOffset() const { return m_dataOffset; }
    int64_t getDataLength() const { return m_dataLength; }

private:
    SCIOStreamInf* m_stream;
    int64_t m_dataOffset;
    int64_t m_dataLength;
};

// Loaded: the object (owned).
class DBObjectProxyImpObject : public DBObjectProxyImp {
public:
    DBObjectProxyImpObject(DBObjectProxy& proxy, std::unique_ptr<DBObject> object)
        : DBObjectProxyImp(proxy), m_object(std::move(object))
    {
    }

    DBObjectProxyImp* clone(DBObjectProxy& proxy) const override;
    [[nodiscard]] SCStatus load(DBObject*& object) override;
    DBObject* getLoadedObject() const override { return m_object.get(); }
    [[nodiscard]] SCStatus writeData(SCIOStreamReader& writer) override;

private:
    std::unique_ptr<DBObject> m_object;
};

// One object of a database: its key as read from the file and its state.
class DBObjectProxy {
public:
    // Owns the key; the state is set with setImp.
    DBObjectProxy(DB& db, std::unique_ptr<DBObjectType> key);
    virtual ~DBObjectProxy();
    DBObjectProxy(const DBObjectProxy&) = delete;
    DBObjectProxy& operator=(const DBObjectProxy&) = delete;

    // Both objects are loaded and the first's key matches the second's.
    virtual bool equals(const DBObjectProxy& other) const;
    // The object, loaded on first use (the database keeps ownership). A failed load leaves the
    // proxy in its stream form, so a later call tries again.
    [[nodiscard]] virtual SCStatus getObject(DBObject*& object);
    // Writes header and data as one packet and patches the real data length in.
    [[nodiscard]] SCStatus write(SCIOStreamReader& writer);

    DB& getDB() const { return *m_db; }
    const DBObjectType& getKey() const { return *m_key; }
    DBObjectProxyImp* getImp() const { return m_imp.get(); }
    void setImp(std::unique_ptr<DBObjectProxyImp> imp) { m_imp = std::move(imp); }

private:
    DB* m_db;
    std::unique_ptr<DBObjectType> m_key;
    std::unique_ptr<DBObjectProxyImp> m_imp;
};

// The database: proxies in file order (owned).
class DB {
public:
    // Chooses the stored keys that a query matches: (query key, stored key). Null means the
    // query key's own DBObjectType::matches.
    using Matcher = bool (*)(const DBObjectType& query, const DBObjectType& stored);

    DB() = default;
    virtual ~DB();
    DB(const DB&) = delete;
    DB& operator=(const DB&) = delete;

    // The same number of objects, pairwise DBObjectProxy::equals.
    virtual bool equals(const DB& other) const;
    // Lists every object from the stream's position to its end.
    [[nodiscard]] virtual SCStatus read(SCIOStreamReader& reader);
    // Writes every object in order as a packet, telling the progress delegate and asking the
    // interrupt delegate after each.
    [[nodiscard]] virtual SCStatus write(SCIOStreamReader& writer);
    // A blank key to read the next header into (owned by the caller; null when memory is short).
    virtual DBObjectType* createType() const = 0;
    // An empty object of the right class for the key (owned by the caller), or null.
    virtual DBObject* createObject(const DBObjectType& key) const = 0;

    // Lists the objects whose headers lie in the next `length` bytes (to the end of the stream
    // when negative), reading only their headers. The walk stops at the first failing header with
    // its status; the objects listed before it stay.
    [[nodiscard]] SCStatus readRange(SCIOStreamReader& reader, int64_t length);

    // Appends every matching proxy in file order; nothing is loaded. 2012 when memory is short.
    [[nodiscard]] SCStatus findProxies(const DBObjectType& key, Matcher matcher,
                                       MG3List<DBObjectProxy*>& out) const;
    // The proxy when exactly one matches, else null (status 0).
    [[nodiscard]] SCStatus findProxy(const DBObjectType& key, DBObjectProxy*& out, Matcher matcher) const;

    const MG3List<DBObjectProxy*>& getProxies() const { return m_proxies; }
    size_t getNumObjects() const { return m_proxies.size(); }

    void setProgressDelegate(SCIProgressDelegate* delegate) { m_progress = delegate; }
    void setInterruptDelegate(SCIInterruptDelegate* delegate) { m_interrupt = delegate; }

private:
    MG3List<DBObjectProxy*> m_proxies;
    SCIProgressDelegate* m_progress = nullptr;
    SCIInterruptDelegate* m_interrupt = nullptr;
};

// The failure of a position query: the stream's last error, or 2001 when it reports none.
SCStatus dbStreamError(const SCIOStreamInf& stream);
// The bytes from the stream's position to its end, the position kept; 2001 when the stream
// cannot tell or seek.
[[nodiscard]] SCStatus dbBytesToEnd(SCIOStreamInf& stream, int64_t& remaining);
