#include "util/dynarray.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "util/numbers.h"

namespace {

// Allocation failure cannot be recovered from anywhere in the program: report and end.
void* checked_alloc(size_t bytes) {
    void* p = std::malloc(bytes ? bytes : 1);
    if (!p) {
        std::fprintf(stderr, "out of memory allocating %zu bytes\n", bytes);
        std::exit(1);
    }
    return p;
}

void move_storage(DynArray* array, uint32_t new_capacity) {
    size_t bytes = size_t(new_capacity) * array->elem_size;
    void* fresh = checked_alloc(bytes);
    if (array->count) std::memcpy(fresh, array->data, size_t(array->count) * array->elem_size);
    std::free(array->data);
    array->data = fresh;
    array->capacity = new_capacity;
    if (array->alias) *array->alias = fresh;
}

// Capacity that leaves `n` elements at (0.5 + 0.005 F) of the slots, truncated.
double target_capacity(uint32_t n, float fill_percent) {
    return double(n) / (0.005 * double(fill_percent) + 0.5);
}

}  // namespace

DynArray dynarray_create(uint32_t elem_size) {
    DynArray a;
    a.data = checked_alloc(size_t(DYNARRAY_MIN_CAPACITY) * elem_size);
    a.alias = nullptr;
    a.count = 0;
    a.capacity = DYNARRAY_MIN_CAPACITY;
    a.min_capacity = DYNARRAY_MIN_CAPACITY;
    a.elem_size = elem_size;
    a.fill_percent = DYNARRAY_FILL_PERCENT;
    return a;
}

void** dynarray_bind(DynArray* array, void** alias) {
    void** previous = array->alias;
    array->alias = alias;
    if (alias) *alias = array->data;
    return previous;
}

uint32_t dynarray_append(DynArray* array, const void* element) {
    if (array->count >= array->capacity) {
        double wanted = target_capacity(array->count + 1, array->fill_percent);
        uint32_t grown = wanted >= 4294967295.0 ? 4294967295u : uint32_t(wanted);
        if (grown < array->count + 1) grown = array->count + 1;
        move_storage(array, grown);
    }
    std::memcpy(static_cast<char*>(array->data) + size_t(array->count) * array->elem_size, element,
                array->elem_size);
    return array->count++;
}

int32_t dynarray_find(const DynArray* array, const void* key) {
    const char* base = static_cast<const char*>(array->data);
    for (int64_t i = int64_t(array->count) - 1; i >= 0; --i) {
        if (std::memcmp(base + size_t(i) * array->elem_size, key, array->elem_size) == 0) return int32_t(i);
    }
    return -1;
}

void dynarray_remove_at(DynArray* array, uint32_t index) {
    if (index >= array->count) return;
    uint32_t last = array->count - 1;
    char* base = static_cast<char*>(array->data);
    if (index != last)
        std::memcpy(base + size_t(index) * array->elem_size, base + size_t(last) * array->elem_size,
                    array->elem_size);
    array->count--;
    if (double(array->count) / double(array->capacity) < 0.01 * double(array->fill_percent) &&
        array->capacity > array->min_capacity) {
        uint32_t shrunk = uint32_t(target_capacity(array->count, array->fill_percent));
        move_storage(array, max_unsigned(array->min_capacity, shrunk));
    }
}

void dynarray_remove(DynArray* array, const void* key) {
    int32_t i = dynarray_find(array, key);
    if (i != -1) dynarray_remove_at(array, uint32_t(i));
}

void dynarray_release(DynArray array) {
    if (array.alias) *array.alias = nullptr;
    std::free(array.data);
}
