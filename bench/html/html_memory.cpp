// Peak live heap of one parse + save of a page, over the page's size. Every
// operator new/delete of the process and every pugixml allocation is
// counted from just before the parse. The page is read before and moved into
// the document, as the callers do, so its own bytes are not counted; the
// saved copy is.
#include <malloc.h>
#include <pugixml.hpp>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <new>
#include <string>
#include <utility>

#include "corpus.hpp"
#include "quon/platform/html/html_document.hpp"

namespace {

std::size_t live = 0;
std::size_t peak = 0;

void* Take(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p != nullptr) {
    live += malloc_usable_size(p);
    if (live > peak) peak = live;
  }
  return p;
}

void Give(void* p) {
  if (p == nullptr) return;
  live -= malloc_usable_size(p);
  std::free(p);
}

}  // namespace

void* operator new(std::size_t size) {
  if (void* p = Take(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Take(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Take(size); }
void operator delete(void* p) noexcept { Give(p); }
void operator delete[](void* p) noexcept { Give(p); }
void operator delete(void* p, std::size_t) noexcept { Give(p); }
void operator delete[](void* p, std::size_t) noexcept { Give(p); }

// usage: html_memory PAGE
int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: html_memory PAGE\n";
    return 2;
  }
  pugi::set_memory_management_functions(Take, Give);
  const std::string page = Quon::Plenthor::Bench::ReadPage(argv[1]);
  std::string input = page;
  const std::size_t baseline = live;
  peak = live;
  std::size_t saved = 0;
  {
    const auto doc = Quon::Plenthor::Platform::Html::HtmlDocument::Parse(std::move(input));
    const std::string out = doc.Save();
    saved = out.size();
    if (out != page) {
      std::cerr << "html_memory: save differs from the page\n";
      return 1;
    }
  }
  std::printf("%.2f\n", static_cast<double>(peak - baseline) / static_cast<double>(page.size()));
  return saved == page.size() ? 0 : 1;
}
