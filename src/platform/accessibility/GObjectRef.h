#pragma once

#include <glib-object.h>

#include <utility>

// Owns one reference of a GObject: copies take another reference, the destructor gives
// its own back. The only place where references are released by hand.
template <typename T> class GObjectRef {
public:
    GObjectRef() = default;
    // Takes over a reference the caller owns (what libatspi's getters return).
    static GObjectRef adopt(T* object)
    {
        GObjectRef ref;
        ref.object_ = object;
        return ref;
    }
    // Takes a new reference of a borrowed object.
    static GObjectRef retain(T* object)
    {
        if (object)
            g_object_ref(object);
        return adopt(object);
    }

    GObjectRef(const GObjectRef& other)
        : object_(other.object_)
    {
        if (object_)
            g_object_ref(object_);
    }
    GObjectRef(GObjectRef&& other) noexcept
        : object_(std::exchange(other.object_, nullptr))
    {
    }
    GObjectRef& operator=(GObjectRef other) noexcept
    {
        std::swap(object_, other.object_);
        return *this;
    }
    ~GObjectRef() { reset(); }

    void reset()
    {
        if (object_)
            g_object_unref(std::exchange(object_, nullptr));
    }
    T* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    friend bool operator==(const GObjectRef& a, const GObjectRef& b) { return a.object_ == b.object_; }

private:
    T* object_ = nullptr;
};
