// A temporary folder for one test, removed with everything in it at the end, with whole-file text
// reads and writes.
#pragma once
#include <fstream>
#include <iterator>
#include <string>

#include "scratch_folder.h"

class TestDir : public ScratchDir {
public:
  void Write(const std::string &name, const std::string &text) const {
    std::ofstream(Path() / name, std::ios::binary) << text;
  }
  std::string Read(const std::string &name) const {
    std::ifstream in(Path() / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};
