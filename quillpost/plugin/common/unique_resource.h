#pragma once

#include <utility>

namespace quillpost {

// Owns one native resource (a descriptor, a handle) and gives it back once: when it is reset,
// replaced or goes out of scope. Traits name the value type, the empty value, which values are
// held (Valid) and how one is given back (Close). Shared by both plug-ins; the platform folders
// define the owners of their resources.
template <typename Traits>
class UniqueResource {
public:
    using Value = typename Traits::Value;

    UniqueResource() = default;
    explicit UniqueResource(Value value) : value_(value) {}
    ~UniqueResource() { reset(); }
    UniqueResource(UniqueResource&& other) noexcept : value_(other.release()) {}
    UniqueResource& operator=(UniqueResource&& other) noexcept {
        reset(other.release());
        return *this;
    }

    Value get() const { return value_; }
    explicit operator bool() const { return Traits::Valid(value_); }

    // Hands the resource over to someone else, who closes it.
    Value release() { return std::exchange(value_, Traits::Empty()); }

    void reset(Value value = Traits::Empty()) {
        const Value old = std::exchange(value_, value);
        if (Traits::Valid(old)) {
            Traits::Close(old);
        }
    }

private:
    Value value_ = Traits::Empty();
};

}  // namespace quillpost
