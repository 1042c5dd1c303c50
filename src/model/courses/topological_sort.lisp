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
taken and TOPOLOGICAL-SORT-INVALID-CHILD when a taken node has a child that is not remaining."
  (labels ((same-p (a b)
             (funcall test (funcall key a) (funcall key b)))
           (among-p (node list)
             (member node list :test #'same-p)))
    (let ((input (copy-list nodes))
          (output '()))
      (loop
        (when (null input)
          (return (nreverse output)))
        (let* ((children-lists (mapcar child-function input))
               ;; A node that is its own child is a child of an input node and never qualifies.
               (node (find-if (lambda (candidate)
                                (notany (lambda (children) (among-p candidate children))
                                        children-lists))
                              input)))
          (unless node
            (error 'topological-sort-cycle))
          (let ((children (funcall child-function node)))
            (unless (every (lambda (child) (among-p child input)) children)
              (error 'topological-sort-invalid-child))
            (push node output)
            (setf input (append children
                                (remove-if (lambda (other)
                                             (or (same-p other node) (among-p other children)))
                                           input)))))))))
