#pragma once
// Base of every image stage and stage manager: an intrusive, atomic reference count.

#include <atomic>
#include <cstdint>

// A new object holds one reference, owned by whoever created it. retain() adds one,
// release() drops one and deletes the object through its virtual destructor when the count
// reaches zero. The count is changed atomically, so several owners on different threads may
// retain and release the same object; everything else about a stage is single-threaded.
//
// Objects are created on the heap (by a static create()) and never copied.
class SCIReferenceCountedObject {
public:
    SCIReferenceCountedObject() noexcept : m_refCount(1) {}
    SCIReferenceCountedObject(const SCIReferenceCountedObject&) = delete;
    SCIReferenceCountedObject& operator=(const SCIReferenceCountedObject&) = delete;

    virtual ~SCIReferenceCountedObject();

    // Adds one reference; returns the new count.
    virtual int32_t retain();

    // Drops one reference; at zero (or below) the object deletes itself and must not be
    // touched again. Returns the new count (0 once the object is gone).
    virtual int32_t release();

private:
    std::atomic<int32_t> m_refCount;
};
