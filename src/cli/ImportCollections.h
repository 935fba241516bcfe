#pragma once
// `quillmox-cli import postman|openapi`: the part of the import command that reads request
// collections (ImportCollections.cpp), with the command's own table of options.
#include <span>
#include <string>

namespace quillmox::cli {

int RunCollectionImport(std::span<const std::string> args);

}  // namespace quillmox::cli
