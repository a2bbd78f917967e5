#pragma once

namespace importing {

// How a value of an origin row is read, and a copied column's value bound.
enum class Kind { Integer, Text, Double, DateTime, Blob };

}  // namespace importing
