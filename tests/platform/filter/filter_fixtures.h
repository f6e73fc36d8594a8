// Documents the kit's tests make: PDF files written object by object,
// zip packages (OpenDocument text, Office Open XML word documents) written
// through libzip.
#ifndef FILTER_FIXTURES_H
#define FILTER_FIXTURES_H

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <zip.h>

namespace filtertest {

// A PDF whose pages each show the given lines in Helvetica, with an Info
// dictionary of the given entries (raw PDF values such as "(Report)"); an
// encrypted one carries a standard security handler whose user password
// is not empty.
inline std::string makePdf(const std::vector<std::vector<std::string>>& pages,
                           const std::vector<std::pair<std::string, std::string>>& info,
                           bool bEncrypted = false) {
    // The references below are computed, so the push order fixes the numbers: 1 catalog, 2 page
    // tree, 3 font, then a page and its content stream for each page, then Info, then the
    // encryption dictionary. With two pages, the pages are 4 and 6, their streams 5 and 7, Info is
    // 8 and the encryption dictionary 9.
    std::vector<std::string> objects;  // object n is objects[n - 1]
    const size_t ulPages = pages.size();
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (size_t i = 0; i < ulPages; ++i) kids += std::to_string(4 + 2 * i) + " 0 R ";
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(ulPages) + " >>");
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    // Each pass must push exactly two objects, page then stream, or the 4 + 2 * i and 5 + 2 * i
    // references no longer fit.
    for (size_t i = 0; i < ulPages; ++i) {
        objects.push_back(
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R "
            ">> >> /Contents " +
            std::to_string(5 + 2 * i) + " 0 R >>");
        // Text starts at y 720 and T* moves down by the leading of 14, so the second line is at
        // 706. Lines go into PDF string literals unescaped; a caller must escape backslashes and
        // unbalanced parentheses.
        std::string stream = "BT /F1 12 Tf 72 720 Td 14 TL";
        for (const std::string& line : pages[i]) stream += " (" + line + ") Tj T*";
        stream += " ET";
        // Length counts the stream's bytes only, without the newline before endstream.
        objects.push_back("<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream +
                          "\nendstream");
    }
    std::string infoDict = "<<";
    for (const auto& entry : info) infoDict += " /" + entry.first + " " + entry.second;
    objects.push_back(infoDict + " >>");
    // Taken right after the push, when the size equals the number of the Info object; the
    // encryption dictionary may still follow.
    const size_t ulInfo = objects.size();
    if (bEncrypted)
        objects.push_back("<< /Filter /Standard /V 1 /R 2 /P -4 /O <" + std::string(64, '1') + "> /U <" +
                          std::string(64, '7') + "> >>");

    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t n = 0; n < objects.size(); ++n) {
        // Recorded before the object is appended, so it points at its "n 0 obj" line. The header
        // is 9 bytes long, which makes the first offset 9.
        offsets.push_back(pdf.size());
        pdf += std::to_string(n + 1) + " 0 obj\n" + objects[n] + "\nendobj\n";
    }
    const size_t ulXref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char entry[32];
        // A cross-reference entry must be exactly 20 bytes, since readers find entries by
        // multiplication; the space before the newline makes up the count.
        snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        pdf += entry;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R /Info " +
           std::to_string(ulInfo) + " 0 R";
    // The encryption dictionary was pushed last, so the object count is also its number.
    if (bEncrypted)
        pdf += " /Encrypt " + std::to_string(objects.size()) + " 0 R /ID [<" + std::string(32, 'a') + "> <" +
               std::string(32, 'a') + ">]";
    pdf += " >>\nstartxref\n" + std::to_string(ulXref) + "\n%%EOF\n";
    return pdf;
}

// A zip package of the entries (name, bytes), in that order.
inline std::string makeZip(const std::vector<std::pair<std::string, std::string>>& entries) {
    // mkstemp replaces the X characters in place and creates the file. Only the name is needed, so
    // the descriptor is closed before libzip opens the path.
    char path[] = "/tmp/filtertest-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return "";
    close(fd);
    int error = 0;
    zip_t* pZip = zip_open(path, ZIP_TRUNCATE, &error);
    std::string bytes;
    if (pZip != nullptr) {
        for (const auto& entry : entries) {
            // The final 0 leaves the buffer with the caller, and libzip reads it only in
            // zip_close, so the entries must stay unchanged until then.
            zip_source_t* pSource = zip_source_buffer(pZip, entry.second.data(), entry.second.size(), 0);
            // A successful add hands the source to the archive; after a failed one it is still
            // ours to free. A repeated name replaces the earlier entry.
            if (pSource != nullptr && zip_file_add(pZip, entry.first.c_str(), pSource, ZIP_FL_OVERWRITE) < 0)
                zip_source_free(pSource);
        }
        // The archive is written to disk here, so the file can be read only afterwards. With no
        // entries libzip leaves no file, and the result is empty.
        zip_close(pZip);
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    unlink(path);
    return bytes;
}

// The body is pasted between head and tail as raw XML and can use only the office and text
// prefixes declared here.
const char kOdfContentHead[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:text>";
const char kOdfContentTail[] = "</office:text></office:body></office:document-content>";

inline std::string makeOdt(const std::string& body, const std::string& meta) {
    const std::string metaXml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<office:document-meta xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
        "xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\"><office:meta>" +
        meta + "</office:meta></office:document-meta>";
    // OpenDocument expects mimetype as the first entry, and makeZip keeps the order given.
    return makeZip({{"mimetype", "application/vnd.oasis.opendocument.text"},
                    {"content.xml", kOdfContentHead + body + kOdfContentTail},
                    {"meta.xml", metaXml}});
}

inline std::string makeDocx(const std::string& body, const std::string& core) {
    const std::string documentXml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
        body + "</w:body></w:document>";
    const std::string coreXml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<cp:coreProperties "
        "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\">" +
        core + "</cp:coreProperties>";
    // The content types element is empty and there are no relationship parts, so a reader has to
    // find the document and its properties by their usual paths.
    return makeZip({{"[Content_Types].xml", "<Types/>"},
                    {"word/document.xml", documentXml},
                    {"docProps/core.xml", coreXml}});
}

}  // namespace filtertest

#endif
