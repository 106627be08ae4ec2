// Calls the engine with a writable copy of a text: the engine folds names in place.
#pragma once

#include <string>
#include <utility>

class Text {
 public:
  explicit Text(std::string text) : text_(std::move(text)) {}
  operator char*() { return text_.data(); }
  const std::string& str() const { return text_; }

 private:
  std::string text_;
};
