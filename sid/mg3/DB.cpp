/*
 * Lists the packets of a stream by their headers alone, loads an object when it is first asked
 * for, and writes the list back packet by packet. readRange gives each packet a proxy in stream
 * form; getObject replaces that form with one that owns the loaded object, and write takes the
 * data from whichever form is present. The stream forms point at the stream that was listed, so it
 * must outlive them, and they put its position back after reading.
 */
#include "sid/mg3/DB.h"

#include <limits>
#include <new>

#include "core/SCIImageStage.h"
#include "io/SCIOStreamHelpers.h"
#include "sid/mg3/MG3Status.h"

DBObjectType::~DBObjectType() = default;

DBObject::DBObject(const DBObjectType& type) : m_type(type.clone())
{
    // A failed clone must throw here, because typeMatches and getObjectType dereference m_type
    // without a check.
    if (!m_type)
        throw SCUtilException(SC_STATUS_NO_MEMORY);
}

DBObject::DBObject(const DBObject& other) : m_type(other.m_type->clone())
{
    if (!m_type)
        throw SCUtilException(SC_STATUS_NO_MEMORY);
}

DBObject::~DBObject() = default;

bool DBObject::typeMatches(const DBObject& other) const
{
    return m_type->matches(*other.m_type);
}

DBObjectProxyImp::~DBObjectProxyImp() = default;

SCStatus dbStreamError(const SCIOStreamInf& stream)
{
    SCStatus error = stream.getLastError();
    // A negative tell must end in a failure even when the stream has recorded no error: with a
    // success status from here, readRange would look as if it had finished.
    return error != SC_STATUS_SUCCESS ? error : MG3_STATUS_READ_ERROR;
}

SCStatus dbBytesToEnd(SCIOStreamInf& stream, int64_t& remaining)
{
    remaining = 0;
    int64_t position = stream.tell();
    if (position < 0 || stream.seek(0, SCIOSeekDir::End) != SC_STATUS_SUCCESS)
        return MG3_STATUS_READ_ERROR;
    int64_t end = stream.tell();
    // The seek back runs before end is tested, so a failed tell still leaves the stream where it
    // was.
    if (stream.seek(position, SCIOSeekDir::Begin) != SC_STATUS_SUCCESS || end < 0)
        return MG3_STATUS_READ_ERROR;
    // A position past the end counts as nothing left: position 100 and end 260 give 160, position
    // 300 gives 0.
    remaining = end > position ? end - position : 0;
    return SC_STATUS_SUCCESS;
}

DBObjectProxyImp* DBObjectProxyImpStream::clone(DBObjectProxy& proxy) const
{
    return new (std::nothrow) DBObjectProxyImpStream(proxy, *m_stream, m_dataOffset, m_dataLength);
}

SCStatus DBObjectProxyImpStream::load(DBObject*& object)
{
    object = nullptr;
    std::unique_ptr<DBObject> created(getProxy().getDB().createObject(getProxy().getKey()));
    if (!created)
        return MG3_STATUS_BAD_CONTEXT;
    int64_t position = m_stream->tell();
    if (position < 0)
        return MG3_STATUS_IO_ERROR;
    SCStatus status = m_stream->seek(m_dataOffset, SCIOSeekDir::Begin);
    if (status != SC_STATUS_SUCCESS)
        return status;
    SCIOStreamReader reader(*m_stream);
    status = created->read(reader, m_dataLength);
    // The stream is shared: put it back also after a failed read.
    SCStatus restored = m_stream->seek(position, SCIOSeekDir::Begin);
    // The read's failure takes precedence over a failed restore. A good object is also dropped
    // when the position is lost, since other users of the stream would go on from the wrong place.
    if (status != SC_STATUS_SUCCESS)
        return status;
    if (restored != SC_STATUS_SUCCESS)
        return restored;
    object = created.release();
    return SC_STATUS_SUCCESS;
}

SCStatus DBObjectProxyImpStream::writeData(SCIOStreamReader& writer)
{
    SCIOStreamInf& source = *m_stream;
    // A closed stream is opened just for this copy and closed again; an open one may be in use, so
    // its position is saved and restored.
    const bool wasOpen = source.isOpen();
    int64_t position = 0;
    if (wasOpen) {
        position = source.tell();
        if (position < 0)
            return MG3_STATUS_IO_ERROR;
    } else {
        SCStatus status = source.open();
        if (status != SC_STATUS_SUCCESS)
            return status;
    }
    SCStatus status = source.seek(m_dataOffset, SCIOSeekDir::Begin);
    if (status == SC_STATUS_SUCCESS) {
        // A negative length gives no count, so the largest one is passed and the end of the source
        // is what stops the copy.
        int64_t count = m_dataLength < 0 ? std::numeric_limits<int64_t>::max() : m_dataLength;
        status = copyStream(writer.getStream(), source, count);
    }
    if (!wasOpen) {
        (void)source.close();
    } else {
        SCStatus restored = source.seek(position, SCIOSeekDir::Begin);
        if (status == SC_STATUS_SUCCESS)
            status = restored;
    }
    return status;
}

DBObjectProxyImp* DBObjectProxyImpObject::clone(DBObjectProxy& proxy) const
{
    std::unique_ptr<DBObject> copy(m_object->clone());
    if (!copy)
        return nullptr;
    return new (std::nothrow) DBObjectProxyImpObject(proxy, std::move(copy));
}

SCStatus DBObjectProxyImpObject::load(DBObject*& object)
{
    object = m_object.get();
    return SC_STATUS_SUCCESS;
}

SCStatus DBObjectProxyImpObject::writeData(SCIOStreamReader& writer)
{
    // The object is encoded afresh, so its length may differ from the one in the file;
    // DBObjectProxy::write measures it.
    return m_object->write(writer);
}

DBObjectProxy::DBObjectProxy(DB& db, std::unique_ptr<DBObjectType> key) : m_db(&db), m_key(std::move(key)) {}

DBObjectProxy::~DBObjectProxy() = default;

bool DBObjectProxy::equals(const DBObjectProxy& other) const
{
    const DBObject* mine = m_imp ? m_imp->getLoadedObject() : nullptr;
    const DBObject* theirs = other.m_imp ? other.m_imp->getLoadedObject() : nullptr;
    // An object still in stream form makes the result false, as nothing is loaded for the
    // comparison.
    return mine && theirs && mine->typeMatches(*theirs);
}

SCStatus DBObjectProxy::getObject(DBObject*& object)
{
    object = nullptr;
    if (!m_imp)
        return MG3_STATUS_BAD_CONTEXT;
    // This test must come before load: the object form's load returns an object it still owns, and
    // the unique_ptr below would delete it a second time.
    if (DBObject* loaded = m_imp->getLoadedObject()) {
        object = loaded;
        return SC_STATUS_SUCCESS;
    }
    DBObject* raw = nullptr;
    SCStatus status = m_imp->load(raw);
    if (status != SC_STATUS_SUCCESS)
        return status;
    std::unique_ptr<DBObject> owned(raw);
    std::unique_ptr<DBObjectProxyImp> imp(new (std::nothrow) DBObjectProxyImpObject(*this, std::move(owned)));
    if (!imp)
        return MG3_STATUS_OUT_OF_MEMORY;
    // The stream form goes only now that its replacement exists. From here on, write encodes the
    // object instead of copying the stored bytes.
    m_imp = std::move(imp);
    object = m_imp->getLoadedObject();
    return SC_STATUS_SUCCESS;
}

SCStatus DBObjectProxy::write(SCIOStreamReader& writer)
{
    SCIOStreamInf& stream = writer.getStream();
    if (!m_imp || stream.tell() < 0)
        return MG3_STATUS_WRITE_ERROR;
    int64_t lengthField = 0;
    // The header goes out before the data length is known. With data from 112 to 212, patchLength
    // is given 100 for the field at lengthField, so a packet that ran to the end of its stream
    // gets a real length too.
    SCStatus status = m_key->writeHeader(writer, lengthField);
    if (status != SC_STATUS_SUCCESS)
        return status;
    int64_t dataStart = stream.tell();
    if (dataStart < 0)
        return MG3_STATUS_WRITE_ERROR;
    status = m_imp->writeData(writer);
    if (status != SC_STATUS_SUCCESS)
        return status;
    int64_t end = stream.tell();
    if (end < 0)
        return MG3_STATUS_WRITE_ERROR;
    return m_key->patchLength(writer, lengthField, end - dataStart);
}

DB::~DB()
{
    for (DBObjectProxy* proxy : m_proxies)
        delete proxy;
}

bool DB::equals(const DB& other) const
{
    if (m_proxies.size() != other.m_proxies.size())
        return false;
    // The sizes are equal, so this second iterator cannot run past its end inside the loop.
    auto it = other.m_proxies.begin();
    for (const DBObjectProxy* proxy : m_proxies) {
        if (!proxy->equals(**it))
            return false;
        ++it;
    }
    return true;
}

SCStatus DB::read(SCIOStreamReader& reader)
{
    return readRange(reader, -1);
}

SCStatus DB::readRange(SCIOStreamReader& reader, int64_t length)
{
    SCIOStreamInf& stream = reader.getStream();
    int64_t available = 0;
    SCStatus status = dbBytesToEnd(stream, available);
    if (status != SC_STATUS_SUCCESS)
        return status;
    if (length < 0)
        length = available;
    int64_t remaining = length;
    // length limits where headers may start, not where data end: a 40-byte packet in a 30-byte
    // range is still listed whole, leaves remaining at -10 and ends the walk.
    while (remaining > 0) {
        const int64_t headerStart = stream.tell();
        if (headerStart < 0)
            return dbStreamError(stream);
        std::unique_ptr<DBObjectType> key(createType());
        if (!key)
            return MG3_STATUS_OUT_OF_MEMORY;
        int64_t dataLength = 0;
        status = key->readHeader(reader, dataLength);
        if (status != SC_STATUS_SUCCESS)
            return status;
        const int64_t dataStart = stream.tell();
        if (dataStart < 0)
            return dbStreamError(stream);
        // A length of 2^63 or more (other than "to the end") would move the walk backwards and
        // let it list the same bytes for ever.
        if (dataLength < 0 && dataLength != DB_LENGTH_TO_END)
            return MG3_STATUS_READ_ERROR;

        std::unique_ptr<DBObjectType> copy(key->clone());
        if (!copy)
            return MG3_STATUS_OUT_OF_MEMORY;
        std::unique_ptr<DBObjectProxy> proxy(new (std::nothrow) DBObjectProxy(*this, std::move(copy)));
        if (!proxy)
            return MG3_STATUS_OUT_OF_MEMORY;
        std::unique_ptr<DBObjectProxyImp> imp(
            new (std::nothrow) DBObjectProxyImpStream(*proxy, stream, dataStart, dataLength));
        if (!imp)
            return MG3_STATUS_OUT_OF_MEMORY;
        proxy->setImp(std::move(imp));
        if (!m_proxies.append(proxy.get()))
            return MG3_STATUS_OUT_OF_MEMORY;
        proxy.release();

        // Data that run past the end of the stream end the walk at the end: the packet is kept
        // (a truncated last packet still lets the file open) and fails only when it is loaded.
        const int64_t streamEnd = headerStart + available;
        // Comparing with the space left avoids the overflow that dataStart + dataLength could
        // cause. With headerStart 100, available 50 and dataStart 110, a length of 60 exceeds the
        // 40 left, so the walk goes to the end.
        if (dataLength == DB_LENGTH_TO_END || dataLength > streamEnd - dataStart)
            status = stream.seek(0, SCIOSeekDir::End);
        else
            status = stream.seek(dataLength, SCIOSeekDir::Current);
        if (status != SC_STATUS_SUCCESS)
            return status;
        const int64_t next = stream.tell();
        if (next < 0)
            return dbStreamError(stream);
        // Each round must move forward, or the loop would list the same header again without end.
        if (next <= headerStart)
            return MG3_STATUS_READ_ERROR;
        remaining -= next - headerStart;
        available -= next - headerStart;
    }
    return SC_STATUS_SUCCESS;
}

SCStatus DB::write(SCIOStreamReader& writer)
{
    const size_t count = m_proxies.size();
    size_t index = 0;
    for (DBObjectProxy* proxy : m_proxies) {
        SCStatus status = proxy->write(writer);
        if (status != SC_STATUS_SUCCESS)
            return status;
        // index is not yet advanced: four packets report 0, 0.25, 0.5 and 0.75, and 1 follows
        // after the loop. An empty database never reaches the division and reports 1 at once.
        if (m_progress)
            (void)m_progress->reportProgress(float(index) / float(count));
        if (m_interrupt) {
            // An interrupt ends the write between packets; those already written stay in the
            // output.
            status = m_interrupt->checkInterrupt();
            if (status != SC_STATUS_SUCCESS)
                return status;
        }
        ++index;
    }
    if (m_progress)
        (void)m_progress->reportProgress(1.0f);
    return SC_STATUS_SUCCESS;
}

SCStatus DB::findProxies(const DBObjectType& key, Matcher matcher, MG3List<DBObjectProxy*>& out) const
{
    for (DBObjectProxy* proxy : m_proxies) {
        bool match = matcher ? matcher(key, proxy->getKey()) : key.matches(proxy->getKey());
        if (match && !out.append(proxy))
            return MG3_STATUS_OUT_OF_MEMORY;
    }
    return SC_STATUS_SUCCESS;
}

SCStatus DB::findProxy(const DBObjectType& key, DBObjectProxy*& out, Matcher matcher) const
{
    out = nullptr;
    MG3List<DBObjectProxy*> found;
    SCStatus status = findProxies(key, matcher, found);
    if (status != SC_STATUS_SUCCESS)
        return status;
    // No match and several matches both leave out null with a success status, so callers must test
    // out too.
    if (found.size() == 1)
        out = found.front();
    return SC_STATUS_SUCCESS;
}
