;; A teacher's note without a metadata line: it belongs to no course and opens read-only.
(this file is not part of the course)
