#include "quon/app/application.hpp"

int main(int argc, char** argv) { return Quon::Plenthor::App::Run(argc, argv); }
