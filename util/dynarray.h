// The growable array: a contiguous array of fixed-size elements, handled as
// plain bytes. Growth and shrinking are steered by the array's fill
// percentage; the array can be bound to an owner's typed pointer (the alias),
// which it rewrites whenever its storage moves.
#pragma once
#include <cstdint>
#include <span>

struct DynArray {
    void* data;            // storage for `capacity` elements, owned by the array
    void** alias;          // owner's pointer variable kept equal to `data`, or null
    uint32_t count;        // elements in use, slots 0 .. count-1
    uint32_t capacity;     // element slots allocated
    uint32_t min_capacity; // never shrink below this many slots
    uint32_t elem_size;    // bytes per element
    float fill_percent;    // F: grow to leave (0.5 + 0.005 F) full, shrink below 0.01 F full
};

constexpr uint32_t DYNARRAY_MIN_CAPACITY = 1;
constexpr float DYNARRAY_FILL_PERCENT = 60.0f;

// A new empty array of elements of `elem_size` bytes with storage for one element.
DynArray dynarray_create(uint32_t elem_size);

// Binds the owner's pointer variable (or unbinds with null); returns the previous
// binding. A new binding receives the current storage address at once.
void** dynarray_bind(DynArray* array, void** alias);

// Copies one element from `element` (which must not lie inside the array) to the end,
// growing first if full. Returns the new element's index.
uint32_t dynarray_append(DynArray* array, const void* element);

// Highest index whose element equals `key` byte for byte, or -1.
int32_t dynarray_find(const DynArray* array, const void* key);

// Removes element `index` by moving the last element into its slot (order is not
// kept), then shrinks when below the fill threshold. An index past the end is ignored.
void dynarray_remove_at(DynArray* array, uint32_t index);

// Removes the highest-index element equal to `key`, if any.
void dynarray_remove(DynArray* array, const void* key);

// Frees the storage and nulls the bound pointer. The record must not be used again
// until it is overwritten.
void dynarray_release(DynArray array);

// Typed views over an array whose elements are records of type T.
template <class T>
std::span<T> dynarray_view(const DynArray& array) {
    return std::span<T>(static_cast<T*>(array.data), array.count);
}
template <class T>
T* dynarray_at(const DynArray& array, uint32_t index) {
    return static_cast<T*>(array.data) + index;
}
template <class T>
void** dynarray_bind(DynArray* array, T** owner) {
    return dynarray_bind(array, reinterpret_cast<void**>(owner));
}
