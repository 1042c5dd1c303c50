;;; Topological sort of a list of nodes given a function from a node to its children. The order is
;;; fully determined by the input order: every node comes before its children, and after a node the
;;; search continues with that node's children, in their order.
(in-package "UTILS")

(define-condition topological-sort-cycle (error)
  ()
  (:report "The nodes given to the topological sort contain a cycle. ")
  (:documentation "Signalled when no remaining node is free of parents among the remaining nodes."))

(define-condition topological-sort-invalid-child (error)
  ()
  (:report "A child of a node is not among the nodes given to the topological sort. ")
  (:documentation "Signalled when a node taken by the sort has a child outside the remaining nodes."))

(defun topological-sort (nodes child-function &key (key #'identity) (test #'eql))
  "Returns NODES ordered so that every node stands before its children (the list CHILD-FUNCTION
returns for it). Nodes are compared through KEY with TEST. Repeatedly takes the first remaining
node that is no remaining node's child, then continues with that node's children followed by the
other remaining nodes in their former order. Signals TOPOLOGICAL-SORT-CYCLE when no node can be
taken and TOPOLOGICAL-SORT-INVALID-CHILD when a taken node has a child that is not remaining.
CHILD-FUNCTION is called once per node object."
  (let ((test (if (functionp test) test (fdefinition test)))
        (key (if (functionp key) key (fdefinition key))))
    (if (member test (list #'eq #'eql #'equal #'equalp) :test #'eq)
        (%topological-sort-hashed nodes child-function key test)
        (%topological-sort-listed nodes child-function key test))))

(defun %child-function-cache (child-function)
  (let ((cache (make-hash-table :test #'eq :size 64)))
    (lambda (node)
      (multiple-value-bind (children found) (gethash node cache)
        (if found
            children
            (setf (gethash node cache) (funcall child-function node)))))))

(defun %topological-sort-listed (nodes child-function key test)
  ;; Any test: every step compares the remaining nodes with each other.
  (let ((children-of (%child-function-cache child-function)))
    (labels ((same-p (a b)
               (funcall test (funcall key a) (funcall key b)))
             (among-p (node list)
               (member node list :test #'same-p)))
      (let ((input (copy-list nodes))
            (output '()))
        (loop
          (when (null input)
            (return (nreverse output)))
          (let* ((children-lists (mapcar children-of input))
                 ;; A node that is its own child is a child of an input node and never qualifies.
                 (node (find-if (lambda (candidate)
                                  (notany (lambda (children) (among-p candidate children))
                                          children-lists))
                                input)))
            (unless node
              (error 'topological-sort-cycle))
            (let ((children (funcall children-of node)))
              (unless (every (lambda (child) (among-p child input)) children)
                (error 'topological-sort-invalid-child))
              (push node output)
              (setf input (append children
                                  (remove-if (lambda (other)
                                               (or (same-p other node) (among-p other children)))
                                              input))))))))))

(defun %topological-sort-hashed (nodes child-function key test)
  ;; The same steps for a test that hash tables know. Each key gets a small number once; per
  ;; number the sort keeps how many remaining nodes have it and how often remaining nodes name it
  ;; as a child, so a step costs about the number of remaining nodes, not of remaining links.
  (let* ((size (max 16 (length nodes)))
         (children-of (%child-function-cache child-function))
         (numbers (make-hash-table :test test :size size))
         (node-numbers (make-hash-table :test #'eq :size size))
         (present (make-hash-table :test #'eql :size size))
         (parents (make-hash-table :test #'eql :size size))
         (child-mark (make-hash-table :test #'eql :size size))
         (dropped (make-hash-table :test #'eq :size size))
         (step 0)
         (input (copy-list nodes))
         (output '()))
    (labels ((number-of (node)
               (or (gethash node node-numbers)
                   (setf (gethash node node-numbers)
                         (let ((k (funcall key node)))
                           (or (gethash k numbers)
                               (setf (gethash k numbers) (hash-table-count numbers)))))))
             (count-in (node delta)
               (incf (gethash (number-of node) present 0) delta)
               (dolist (child (funcall children-of node))
                 (incf (gethash (number-of child) parents 0) delta))))
      (dolist (node input)
        (count-in node 1))
      (loop
        (when (null input)
          (return (nreverse output)))
        (let ((node (find-if (lambda (candidate) (zerop (gethash (number-of candidate) parents 0)))
                             input)))
          (unless node
            (error 'topological-sort-cycle))
          (incf step)
          (let ((children (funcall children-of node))
                (node-number (number-of node))
                (kept '())
                (leaving '()))
            (dolist (child children)
              (unless (plusp (gethash (number-of child) present 0))
                (error 'topological-sort-invalid-child))
              (setf (gethash (number-of child) child-mark) step))
            (push node output)
            (dolist (other input)
              (let ((number (number-of other)))
                (if (or (= number node-number) (eql (gethash number child-mark) step))
                    (progn (push other leaving)
                           (incf (gethash other dropped 0)))
                    (push other kept))))
            ;; A child that re-enters as the very object that left changes no count.
            (dolist (child children)
              (if (plusp (gethash child dropped 0))
                  (decf (gethash child dropped))
                  (count-in child 1)))
            (dolist (other leaving)
              (when (plusp (gethash other dropped 0))
                (decf (gethash other dropped))
                (count-in other -1)))
            (dolist (other leaving)
              (remhash other dropped))
            (setf input (append children (nreverse kept)))))))))
