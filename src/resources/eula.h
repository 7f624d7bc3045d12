#pragma once
// The end-user agreement shown on the first start of the program in a folder: a heading and
// nine paragraphs, separated by blank lines (CR LF line ends).
namespace resources {

const char* agreementText();

} // namespace resources
