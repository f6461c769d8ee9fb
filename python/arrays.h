// numpy arrays in and out of the module: conversion of arguments to contiguous float64
// arrays, broadcasting of two arguments, and results shaped like the arguments.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

// A C-contiguous float64 array (converted from whatever numpy can read as numbers).
using DoubleArray = pybind11::array_t<double, pybind11::array::c_style | pybind11::array::forcecast>;

// `values` (a number, a sequence or an array of any shape) as a contiguous float64 array
// (a copy only when needed). TypeError naming the argument for None (numpy would read it
// as NaN); numpy's own error when the values are not numbers.
DoubleArray double_array(pybind11::handle values, const char* name);
// The same, ValueError unless the array is one-dimensional.
DoubleArray double_vector(pybind11::handle values, const char* name);

// Two arguments broadcast against each other (numpy's rules) into contiguous arrays of
// the common shape. ValueError when the shapes do not broadcast.
std::pair<DoubleArray, DoubleArray> broadcast_pair(pybind11::handle a, const char* a_name, pybind11::handle b,
                                                   const char* b_name);

// The shape of an array, as a vector for creating the results.
std::vector<pybind11::ssize_t> shape_of(const pybind11::array& a);

// The result for an argument of dimension 0 (a plain number) is a numpy float64
// scalar; for any other it is the array itself.
pybind11::object shaped_result(const DoubleArray& out, bool scalar);

// Sets out[i] to NaN wherever a[i] or b[i] (b may be null) is NaN or infinite.
void nan_where_not_finite(const double* a, const double* b, int64_t n, double* out);

// A finite real argument; ValueError naming it otherwise.
double finite_argument(double value, const char* name);

// x as printf's %.10g writes it, for messages.
std::string format_number(double x);
