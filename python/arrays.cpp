#include "python/arrays.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace py = pybind11;

std::string format_number(double x) {
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", x);
    return text;
}

DoubleArray double_array(py::handle values, const char* name) {
    if (values.is_none()) throw py::type_error(std::string(name) + " must be a number or an array of numbers, not None");
    // numpy's own conversion, so that its message says what was wrong with the values.
    py::object converted = py::module_::import("numpy").attr("asarray")(values, "float64", "C");
    return py::reinterpret_borrow<DoubleArray>(converted);
}

DoubleArray double_vector(py::handle values, const char* name) {
    DoubleArray a = double_array(values, name);
    if (a.ndim() != 1)
        throw py::value_error(std::string(name) + " must be a one-dimensional array, not of dimension " +
                              std::to_string(a.ndim()));
    return a;
}

std::pair<DoubleArray, DoubleArray> broadcast_pair(py::handle a, const char* a_name, py::handle b,
                                                   const char* b_name) {
    DoubleArray x = double_array(a, a_name), y = double_array(b, b_name);
    py::module_ np = py::module_::import("numpy");
    py::tuple both;
    try {
        both = np.attr("broadcast_arrays")(x, y);
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_ValueError)) throw;
        throw py::value_error(std::string(a_name) + " of shape " + py::str(x.attr("shape")).cast<std::string>() +
                              " and " + b_name + " of shape " + py::str(y.attr("shape")).cast<std::string>() +
                              " do not broadcast to one shape");
    }
    // Broadcast views repeat elements with zero strides; the kernels want plain arrays.
    return {double_array(both[0], a_name), double_array(both[1], b_name)};
}

std::vector<py::ssize_t> shape_of(const py::array& a) { return std::vector<py::ssize_t>(a.shape(), a.shape() + a.ndim()); }

py::object shaped_result(const DoubleArray& out, bool scalar) {
    if (scalar) return out.attr("__getitem__")(py::tuple());
    return out;
}

void nan_where_not_finite(const double* a, const double* b, int64_t n, double* out) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int64_t i = 0; i < n; i++)
        if (!std::isfinite(a[i]) || (b && !std::isfinite(b[i]))) out[i] = nan;
}

double finite_argument(double value, const char* name) {
    if (!std::isfinite(value)) throw py::value_error(std::string(name) + " must be a finite number");
    return value;
}
