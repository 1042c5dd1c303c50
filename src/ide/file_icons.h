#pragma once
// The images of the file tree and the file-information panel, by id: FILE-CODE followed by -LOCKED,
// -NEW, -NOT-LOADED as they apply, FILE-PDF with -NEW, FOLDER-CLOSED; each with -BIG for the panel.
// They are drawn for the light or the dark theme.
#include <QIcon>
#include <QString>

namespace model {
struct CourseFileEntry;
}

namespace ide {

// CODE-FILE-IMAGE-ID and PDF-FILE-IMAGE-ID of a file in its state; "" for other files (no icon).
QString file_image_id(const model::CourseFileEntry& file, bool bigp = false);
// FOLDER-CLOSED or FOLDER-CLOSED-BIG.
QString folder_image_id(bool bigp = false);
// The image of an id ("" or an unknown id: a null icon).
QIcon file_image(const QString& id, bool dark);

}  // namespace ide
