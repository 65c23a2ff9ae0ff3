#include "core/SCIReferenceCountedObject.h"

SCIReferenceCountedObject::~SCIReferenceCountedObject() = default;

int32_t SCIReferenceCountedObject::retain()
{
    return m_refCount.fetch_add(1, std::memory_order_relaxed) + 1;
}

int32_t SCIReferenceCountedObject::release()
{
    // acq_rel: the deleting thread must see every write other owners made before their release.
    const int32_t count = m_refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (count <= 0) {
        delete this;
        return count;
    }
    return count;
}
